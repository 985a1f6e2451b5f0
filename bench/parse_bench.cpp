// parseReminder over a corpus of realistic lines in the three languages, and
// over one very long line. Corpus lines are "LANG<TAB>TEXT"; LANG (ru, en or
// fr) is the interface language the line is parsed with, as a user writing
// in that language would have set it.
//
//   build/bench/parse_bench                       corpus in bench/corpus/
//   KORVANTA_PARSE_CORPUS=FILE build/bench/parse_bench
//
// BM_ParseCorpusPerLine times every line on its own (thread CPU time) and
// reports the median, 90th percentile and maximum of the per-line averages
// (µs) as counters; BM_ParseRecurrencePerLine does the same for the lines
// that make a series (corpus/recurrence_lines.txt, or
// KORVANTA_RECURRENCE_CORPUS).
#include "nlp/parse_reminder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

using korvanta::AppLang;

struct CorpusLine
{
    QString text;
    AppLang lang;
};

QList<CorpusLine> loadCorpus(const char *variable, const char *fileName)
{
    QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        path = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("corpus/") + QLatin1String(fileName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read the corpus " + path.toStdString());
    QList<CorpusLine> lines;
    for (const QString &row : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = row.indexOf(u'\t');
        const std::optional<AppLang> lang = korvanta::enumFromName<AppLang>(QStringView(row).left(tab));
        if (tab < 0 || !lang)
            throw std::runtime_error("corpus rows are LANG<TAB>TEXT: " + row.toStdString());
        lines.append({row.mid(tab + 1), *lang});
    }
    return lines;
}

const QList<CorpusLine> &corpus()
{
    static const QList<CorpusLine> lines = loadCorpus("KORVANTA_PARSE_CORPUS", "parse_lines.txt");
    return lines;
}

/// Lines that make a series, every family in the three languages.
const QList<CorpusLine> &recurrenceCorpus()
{
    static const QList<CorpusLine> lines = loadCorpus("KORVANTA_RECURRENCE_CORPUS", "recurrence_lines.txt");
    return lines;
}

/// The pinned "now" of every run: a Wednesday morning, in the process's zone
/// as the clock's reading would be.
QDateTime benchNow()
{
    return QDateTime(QDate(2026, 5, 13), QTime(10, 15), QTimeZone::systemTimeZone());
}

void BM_ParseCorpus(benchmark::State &state)
{
    const QList<CorpusLine> &lines = corpus();
    const QDateTime now = benchNow();
    for (auto _ : state) {
        for (const CorpusLine &line : lines)
            benchmark::DoNotOptimize(korvanta::parseReminder(line.text, 9, line.lang, now));
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

/// CPU time of this thread in microseconds: other load on the machine does
/// not count, and each line is timed over several parses to amortise the
/// clock reads.
double threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

/// Times every line of `lines` on its own and reports the median, 90th
/// percentile and maximum of the per-line averages (µs).
void parsePerLine(benchmark::State &state, const QList<CorpusLine> &lines, bool stepBack = false)
{
    constexpr int parsesPerReading = 10;
    QDateTime now = benchNow();
    std::vector<double> totals(size_t(lines.size()), 0.0);
    for (auto _ : state) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double start = threadCpuMicros();
            for (int k = 0; k < parsesPerReading; ++k) {
                if (stepBack)
                    now = now.addMSecs(-1);
                benchmark::DoNotOptimize(korvanta::parseReminder(lines[i].text, 9, lines[i].lang, now));
            }
            totals[size_t(i)] += (threadCpuMicros() - start) / parsesPerReading;
        }
    }
    for (double &t : totals)
        t /= double(state.iterations());
    std::sort(totals.begin(), totals.end());
    state.counters["lines"] = double(totals.size());
    state.counters["median_us"] = totals[totals.size() / 2];
    state.counters["p90_us"] = totals[totals.size() * 9 / 10];
    state.counters["max_us"] = totals.back();
}

void BM_ParseCorpusPerLine(benchmark::State &state)
{
    parsePerLine(state, corpus());
}
BENCHMARK(BM_ParseCorpusPerLine)->Unit(benchmark::kMillisecond);

// The bar: a recurrence line costs at most twice a plain line's median.
void BM_ParseRecurrencePerLine(benchmark::State &state)
{
    parsePerLine(state, recurrenceCorpus());
}
BENCHMARK(BM_ParseRecurrencePerLine)->Unit(benchmark::kMillisecond);

// The same lines, each parse a millisecond earlier than the last: the
// parser's memo of a phrase's first occurrence never answers, so every
// parse asks libical, as the first parse of a new phrase does.
void BM_ParseRecurrencePerLineCold(benchmark::State &state)
{
    parsePerLine(state, recurrenceCorpus(), true);
}
BENCHMARK(BM_ParseRecurrencePerLineCold)->Unit(benchmark::kMillisecond);

/// 10 000 characters of words from the corpus, digits and punctuation.
QString longLine()
{
    QRandomGenerator random(20260513);
    QStringList words;
    for (const CorpusLine &line : corpus())
        words += line.text.split(u' ', Qt::SkipEmptyParts);
    const QString punctuation = QStringLiteral(".,:;!?-—()'\"/");
    QString line;
    while (line.size() < 10'000) {
        switch (random.bounded(4)) {
        case 0: line += QString::number(random.bounded(100)); break;
        case 1: line += punctuation.at(random.bounded(int(punctuation.size()))); break;
        default: line += words.at(random.bounded(int(words.size()))); break;
        }
        line += random.bounded(3) == 0 ? QString() : QStringLiteral(" ");
    }
    line.truncate(10'000);
    return line;
}

void BM_ParseLongLine(benchmark::State &state)
{
    const QString line = longLine();
    const QDateTime now = benchNow();
    for (auto _ : state)
        benchmark::DoNotOptimize(korvanta::parseReminder(line, 9, AppLang::ru, now));
    state.counters["chars"] = double(line.size());
}
BENCHMARK(BM_ParseLongLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
