// Recurrence::nextAfter, the question Done, the scheduler and a restore ask
// of a series: for each family of rules, asked at instants spread over ten
// years after the series started (so the iterator has far to go), timed one
// by one in thread CPU time. Reports the median and the worst question
// (each question at its best time over the runs) and the 99th percentile of
// all single readings (µs); the bar is 50 µs for the median and the worst.
//
//   build/bench/recurrence_bench
#include "i18n/app_strings.h"
#include "nlp/local_calendar.h"
#include "recurrence/recurrence.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using korvanta::Recurrence;

double threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

void nextOccurrence(benchmark::State &state, const char *rule, const char *start)
{
    qputenv("TZ", "Europe/Paris");
    tzset();
    const QTimeZone zone = korvanta::calendar::localZone();
    const Recurrence series = *Recurrence::fromText(QString::fromLatin1(rule), QString::fromLatin1(start));
    const qint64 from = QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate).toMSecsSinceEpoch();
    constexpr qint64 tenYears = 3'652LL * 86'400'000;
    QRandomGenerator random(20270106);
    std::vector<qint64> asked(500);
    for (qint64 &at : asked)
        at = from + qint64(random.bounded(tenYears / 1000)) * 1000;
    // Each question's cost is its best time over the runs: what the
    // question itself takes, without the moments another process had the
    // core. The worst is then the hardest question, not the busiest moment;
    // every single reading's tail is reported beside it.
    std::vector<double> best(asked.size(), 1e9);
    std::vector<double> readings;
    for (auto _ : state) {
        for (size_t i = 0; i < asked.size(); ++i) {
            const double begin = threadCpuMicros();
            benchmark::DoNotOptimize(series.nextAfter(asked[i], zone));
            const double took = threadCpuMicros() - begin;
            best[i] = std::min(best[i], took);
            readings.push_back(took);
        }
    }
    std::sort(best.begin(), best.end());
    std::sort(readings.begin(), readings.end());
    state.counters["median_us"] = best[best.size() / 2];
    state.counters["worst_us"] = best.back();
    state.counters["p99_reading_us"] = readings[readings.size() * 99 / 100];
}

BENCHMARK_CAPTURE(nextOccurrence, daily, "FREQ=DAILY", "2027-01-04T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, everyTwoDays, "FREQ=DAILY;INTERVAL=2", "2027-01-04T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, weekdays, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "2027-01-04T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, weekends, "FREQ=WEEKLY;BYDAY=SA,SU", "2027-01-09T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, givenWeekdays, "FREQ=WEEKLY;BYDAY=MO,TH", "2027-01-04T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, everyTwoWeeks, "FREQ=WEEKLY;INTERVAL=2;BYDAY=FR", "2027-01-08T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, dayOfMonth, "FREQ=MONTHLY;BYMONTHDAY=31", "2027-01-31T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, lastDayOfMonth, "FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-31T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, nthWeekday, "FREQ=MONTHLY;BYDAY=3FR", "2027-01-15T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, lastWeekday, "FREQ=MONTHLY;BYDAY=-1FR", "2027-01-29T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, dateEveryYear, "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8", "2027-03-08T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, leapDay, "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "2028-02-29T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, everyTwoHours, "FREQ=HOURLY;INTERVAL=2", "2027-01-04T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, everyQuarterHour, "FREQ=MINUTELY;INTERVAL=15", "2027-01-04T09:00:00");
BENCHMARK_CAPTURE(nextOccurrence, withUntil, "FREQ=DAILY;UNTIL=20370101", "2027-01-04T09:00:00");
// COUNT counts from the start: the iterator walks up to all 999 of them.
BENCHMARK_CAPTURE(nextOccurrence, withCount, "FREQ=DAILY;COUNT=999", "2027-01-04T09:00:00");

// The first question ever asked of a COUNT series (a series just read from
// the store or a peer): nothing of it is remembered yet, so its end must be
// found from its start. Every question is a series of its own (the start
// moves by a minute each time), asked somewhere within its span, timed one
// by one in thread CPU time; median and worst (µs), the bar is 1 ms.
void firstQuestionOnCount(benchmark::State &state, const char *rule, qint64 spanDays)
{
    qputenv("TZ", "Europe/Paris");
    tzset();
    const QTimeZone zone = korvanta::calendar::localZone();
    const auto parsed = korvanta::RecurrenceRule::fromText(QString::fromLatin1(rule));
    const QDateTime first(QDate(2027, 1, 4), QTime(9, 0));
    QRandomGenerator random(20270107);
    std::vector<double> readings;
    qint64 minutes = 0;
    for (auto _ : state) {
        const QDateTime start = first.addSecs(60 * minutes++);
        const Recurrence series = *Recurrence::startingAt({start.date(), start.time()}, *parsed);
        const qint64 asked = start.toMSecsSinceEpoch() + random.bounded(spanDays * 86'400) * 1000;
        const double begin = threadCpuMicros();
        benchmark::DoNotOptimize(series.nextAfter(asked, zone));
        readings.push_back(threadCpuMicros() - begin);
    }
    std::sort(readings.begin(), readings.end());
    state.counters["median_us"] = readings[readings.size() / 2];
    state.counters["worst_us"] = readings.back();
}
BENCHMARK_CAPTURE(firstQuestionOnCount, daily999, "FREQ=DAILY;COUNT=999", 999)->Iterations(2000);
BENCHMARK_CAPTURE(firstQuestionOnCount, weekdays999, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=999", 1400)
    ->Iterations(2000);
BENCHMARK_CAPTURE(firstQuestionOnCount, lastFriday999, "FREQ=MONTHLY;BYDAY=-1FR;COUNT=999", 30'000)->Iterations(2000);

} // namespace

// A card's rule in words, made for every series card a list rebuild makes:
// a plain rule, and a COUNT whose occurrences left are counted from the
// current one (999 left at the start: the longest count there is), asked
// again as each rebuild does.
void seriesWords(benchmark::State &state, const char *rule, const char *start)
{
    qputenv("TZ", "Europe/Paris");
    tzset();
    const Recurrence series = *Recurrence::fromText(QString::fromLatin1(rule), QString::fromLatin1(start));
    const qint64 current = QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate).toMSecsSinceEpoch();
    const korvanta::AppStrings strings = korvanta::AppStrings::of(korvanta::AppLang::ru);
    for (auto _ : state)
        benchmark::DoNotOptimize(strings.recurrenceShortText(series, current));
}
BENCHMARK_CAPTURE(seriesWords, givenWeekdays, "FREQ=WEEKLY;BYDAY=MO,TH", "2027-01-04T09:00:00")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(seriesWords, count999AtItsStart, "FREQ=DAILY;COUNT=999", "2027-01-04T09:00:00")
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
