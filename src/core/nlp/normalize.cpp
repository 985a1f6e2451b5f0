#include "nlp/normalize.h"

#include "nlp/clock_time.h"
#include "nlp/text_traits.h"

#include <QHash>

namespace korvanta {

using detail::NormalizedInput;

namespace {

constexpr auto ciu = EcmaRegex::ignoreCase | EcmaRegex::unicode;

QString leadingShorthand(const QString &text)
{
    static const EcmaRegex re(QStringLiteral("^(\\d+)\\s*(м|ч|д)(?=\\s|$)"), ciu);
    if (text.isEmpty() || !text.front().isDigit() || text.front().unicode() > 0x7f)
        return text; // the shorthand starts with an ASCII digit
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return text;
    const QString unit = m.captured(2).toLower();
    const QString word = unit == u"м"   ? QStringLiteral("минут")
                         : unit == u"ч" ? QStringLiteral("часов")
                                        : QStringLiteral("дней");
    return text.left(m.capturedStart()) + QStringLiteral("через ") + m.captured(1) + u' ' + word
           + text.mid(m.capturedEnd());
}

QString fixedRewrites(QString text)
{
    static const std::pair<EcmaRegex, QString> table[] = {
        {EcmaRegex(QStringLiteral("через\\s+пол\\s?часа"), ciu), QStringLiteral("через 30 минут")},
        {EcmaRegex(QStringLiteral("через\\s+полтора\\s+часа"), ciu), QStringLiteral("через 90 минут")},
        {EcmaRegex(QStringLiteral("через\\s+час(?![а-яё])"), ciu), QStringLiteral("через 1 час")},
        {EcmaRegex(QStringLiteral("через\\s+минуту(?![а-яё])"), ciu), QStringLiteral("через 1 минуту")},
        {EcmaRegex(QStringLiteral("через\\s+день(?![а-яё])"), ciu), QStringLiteral("через 1 день")},
        {EcmaRegex(QStringLiteral("через\\s+неделю(?![а-яё])"), ciu), QStringLiteral("через 1 неделю")},
        {EcmaRegex(QStringLiteral("через\\s+месяц(?![а-яё])"), ciu), QStringLiteral("через 1 месяц")},
        {EcmaRegex(QStringLiteral("послезавтра(?![а-яё])"), ciu), QStringLiteral("через 2 дня")},
    };
    // Every row but the last needs "через", the last "послезавтра": a text
    // without the word cannot match the row.
    const QString folded = text.toCaseFolded();
    const bool through = folded.contains(u"через");
    const bool afterTomorrow = folded.contains(u"послезавтра");
    for (const auto &[re, replacement] : table) {
        if (&re == &table[std::size(table) - 1].first ? afterTomorrow : through)
            text = re.replaceAll(text, replacement);
    }
    return text;
}

/// "в 5 часов вечера" → "в 17:00". Records the offset of each explicit "в".
QString countedHours(const QString &text, QList<qsizetype> &explicitStarts)
{
    static const EcmaRegex re(
        QStringLiteral("(?<![а-яё])в\\s+(\\d{1,2}|два|две|три|четыре|пять|шесть|семь|восемь|девять|десять|"
                       "одиннадцать|двенадцать)\\s+час(?:а|ов)(?![а-яё])(?:\\s+(дня|дн[её]м|ночи|утра|вечера))?"),
        ciu);
    static const QHash<QString, int> words = {
        {QStringLiteral("два"), 2},     {QStringLiteral("две"), 2},          {QStringLiteral("три"), 3},
        {QStringLiteral("четыре"), 4},  {QStringLiteral("пять"), 5},         {QStringLiteral("шесть"), 6},
        {QStringLiteral("семь"), 7},    {QStringLiteral("восемь"), 8},       {QStringLiteral("девять"), 9},
        {QStringLiteral("десять"), 10}, {QStringLiteral("одиннадцать"), 11}, {QStringLiteral("двенадцать"), 12},
    };
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    if (!it.hasNext())
        return text;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        const QString group = m.captured(1);
        bool digits = false;
        int n = group.toInt(&digits);
        if (!digits)
            n = words.value(group.toLower());
        const QString part = m.captured(2);
        const int hour = _applyRuMeridiem(n, part);
        if (!part.isEmpty()) {
            explicitStarts.append(out.size());
            out += QStringLiteral("в %1:00").arg(hour, 2, 10, QLatin1Char('0'));
        } else {
            out += QStringLiteral("в %1:00").arg(hour);
        }
        copied = m.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    return out;
}

/// "в час" → "в 13:00", "в час ночи" → "в 01:00"; always explicit. Offsets
/// recorded by the step before move with the text in front of them.
QString oneOClock(const QString &text, QList<qsizetype> &explicitStarts)
{
    static const EcmaRegex re(QStringLiteral("(?<![а-яё])в\\s+час(?![а-яё])(?:\\s+(дня|дн[её]м|ночи|утра|вечера))?"),
                              ciu);
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString out;
    qsizetype copied = 0;
    QList<qsizetype> written;
    // (original end of a match, change in length up to there)
    QList<std::pair<qsizetype, qsizetype>> shifts;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        const int hour = m.hasCaptured(1) ? _applyRuMeridiem(1, m.captured(1)) : 13;
        written.append(out.size());
        out += QStringLiteral("в %1:00").arg(hour, 2, 10, QLatin1Char('0'));
        copied = m.capturedEnd();
        shifts.append({copied, out.size() - copied});
    }
    out += QStringView(text).mid(copied);
    for (qsizetype &offset : explicitStarts) {
        qsizetype delta = 0;
        for (const auto &[end, shift] : shifts) {
            if (end <= offset)
                delta = shift;
        }
        offset += delta;
    }
    explicitStarts.append(written);
    return out;
}

} // namespace

NormalizedInput _normalizeRu(const QString &input)
{
    QString text = input;
    text.replace(QStringLiteral("--"), QStringLiteral("—"));
    text = leadingShorthand(text);
    text = fixedRewrites(std::move(text));
    QList<qsizetype> explicitStarts;
    if (text.toCaseFolded().contains(u"час")) { // both steps need the word
        text = countedHours(text, explicitStarts);
        text = oneOClock(text, explicitStarts);
    }
    return {text, QSet<qsizetype>(explicitStarts.begin(), explicitStarts.end())};
}

const EcmaRegex &_leadPunct()
{
    static const EcmaRegex re(QStringLiteral("^[\\s,.:;!—–-]+"), EcmaRegex::unicode);
    return re;
}

const EcmaRegex &_leadWord()
{
    static const EcmaRegex re(
        QStringLiteral("^(?:напомни(?:ть)?(?:\\s+мне)?|напомнишь|remind(?:\\s+me)?(?:\\s+to)?|rappelle(?:-moi)?|"
                       "rappeler|me\\s+rappeler|heures?|мне|пожалуйста|please|s['’]il\\s+te\\s+pla[iî]t|про|о|об|"
                       "обо|что|that|to|de|d['’]|on|и)(?=[\\s,.:;!]|$)"),
        ciu);
    return re;
}

const EcmaRegex &_tail()
{
    static const EcmaRegex re(
        QStringLiteral("(?:\\s+(?:пожалуйста|please|s['’]il\\s+te\\s+pla[iî]t|напомни(?:ть)?|rappelle(?:-moi)?))?"
                       "[\\s,.:;!—–-]*$"),
        ciu);
    return re;
}

namespace {

// Quick necessary conditions for the cleaning patterns, so that the common
// title without fillers costs no regular-expression call. Each only says
// whether its pattern *could* match; the pattern decides.

using detail::isEcmaSpace;

/// A run of white space other than one plain blank.
bool mayCollapse(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isEcmaSpace(c) && (c != u' ' || (i + 1 < text.size() && isEcmaSpace(text.at(i + 1).unicode()))))
            return true;
    }
    return false;
}

bool mayLeadPunct(const QString &text)
{
    return !text.isEmpty() && (isEcmaSpace(text.front().unicode()) || QStringView(u",.:;!—–-").contains(text.front()));
}

bool mayElide(const QString &text)
{
    if (text.size() < 2)
        return false;
    const char16_t first = text.at(0).toCaseFolded().unicode();
    return (first == u'd' || first == u'l') && (text.at(1) == u'\'' || text.at(1) == u'’');
}

/// The first letters of every filler word, case-folded.
bool mayLeadWord(const QString &text)
{
    return !text.isEmpty() && QStringView(u"нrmhмпpsочtdoи").contains(text.front().toCaseFolded());
}

/// `_tail` changes the text only when it ends with its punctuation or with
/// one of its polite words.
bool mayHaveTail(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (isEcmaSpace(text.back().unicode()) || QStringView(u",.:;!—–-").contains(text.back()))
        return true;
    const QString folded = text.right(16).toCaseFolded();
    for (const QStringView word :
         {u"пожалуйста", u"please", u"plait", u"plaît", u"напомни", u"напомнить", u"rappelle", u"rappelle-moi"}) {
        if (folded.endsWith(word))
            return true;
    }
    return false;
}

} // namespace

QString _cleanText(const QString &text)
{
    static const EcmaRegex spaces(QStringLiteral("\\s+"), EcmaRegex::none);
    static const EcmaRegex elision(QStringLiteral("^(?:d|l)['’](?=\\p{L})"), ciu);
    QString s = (mayCollapse(text) ? spaces.replaceAll(text, QStringLiteral(" ")) : text).trimmed();
    for (;;) {
        QString round = mayLeadPunct(s) ? _leadPunct().replaceFirst(s, QString()) : s;
        if (mayElide(round))
            round = elision.replaceFirst(round, QString());
        if (mayLeadWord(round))
            round = _leadWord().replaceFirst(round, QString());
        round = round.trimmed();
        if (round == s)
            break;
        s = std::move(round);
    }
    return mayHaveTail(s) ? _tail().replaceFirst(s, QString()).trimmed() : s;
}

} // namespace korvanta
