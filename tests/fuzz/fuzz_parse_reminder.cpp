// libFuzzer target: any line, language, morning hour and "now" must parse
// without a crash, an exception or a hang, and a parse must keep its promises.
#include "nlp/format_when.h"
#include "nlp/parse_reminder.h"

#include <QDateTime>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A zone with daylight saving, so the clock changes are reachable.
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    // Four bytes of settings, then the line: UTF-8, or raw UTF-16 (which
    // reaches lone surrogates) when the first byte is odd.
    const korvanta::AppLang lang = static_cast<korvanta::AppLang>(data[1] % 3);
    const int morningHour = int(data[2] % 30) - 3;
    // 256 moments spread over 2026 and 2027 at odd times of day.
    const qint64 now = 1'767'225'600'000LL + qint64(data[3]) * 247'337'000LL;
    const char *text = reinterpret_cast<const char *>(data + 4);
    const qsizetype length = qsizetype(size - 4);
    QString input;
    if (data[0] & 1) {
        input.resize(length / 2);
        std::memcpy(input.data(), text, size_t(length / 2) * 2);
    } else {
        input = QString::fromUtf8(text, length);
    }

    const QDateTime at = QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime);
    const std::optional<korvanta::ParsedReminder> parsed = korvanta::parseReminder(input, morningHour, lang, at);
    if (parsed) {
        if (!(parsed->due > at.addMSecs(5'000)))
            abort(); // a parse is always more than five seconds ahead
        if (parsed->text != parsed->text.trimmed())
            abort(); // titles come trimmed
        const korvanta::FormattedWhen when = korvanta::formatWhen(parsed->due, lang, at);
        if (when.timeLabel.size() != 5)
            abort();
        (void)korvanta::formatDue(parsed->due.toMSecsSinceEpoch(), lang, at);
        if (const std::optional<korvanta::Recurrence> &series = parsed->recurrence) {
            const QString rule = series->rule.toText();
            const std::optional<korvanta::RecurrenceRule> read = korvanta::RecurrenceRule::fromText(rule);
            if (!read || read->toText() != rule)
                abort(); // a series' rule is in the subset and reads back the same
        }
    }
    return 0;
}
