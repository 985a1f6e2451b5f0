#include "nlp/ecma_regex.h"

#include <stdexcept>

namespace korvanta {

namespace {

// ECMAScript WhiteSpace and LineTerminator code points, as the body of a
// PCRE2 character class.
const QString whiteSpaceSet =
    QStringLiteral("\\x{09}\\x{0A}\\x{0B}\\x{0C}\\x{0D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}"
                   "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

[[noreturn]] void reject(const QString &source, const char *why)
{
    throw std::invalid_argument(
        QStringLiteral("unsupported regular expression \"%1\": %2").arg(source, QLatin1String(why)).toStdString());
}

} // namespace

QString EcmaRegex::translate(const QString &source, Flags flags)
{
    const bool unicodeMode = flags.testFlag(unicode);
    QString out;
    out.reserve(source.size() * 2);
    bool inClass = false;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source.at(i);
        if (c == u'\\') {
            if (i + 1 >= n)
                reject(source, "trailing backslash");
            const QChar e = source.at(++i);
            switch (e.unicode()) {
            case u's': out += inClass ? whiteSpaceSet : u'[' + whiteSpaceSet + u']'; break;
            case u'S':
                if (inClass)
                    reject(source, "\\S inside a character class");
                out += QStringLiteral("[^") + whiteSpaceSet + u']';
                break;
            case u'v': out += u"\\x{0B}"; break;
            case u'0': out += u"\\x{00}"; break;
            case u'/': out += u'/'; break;
            case u'u': {
                if (unicodeMode && i + 1 < n && source.at(i + 1) == u'{') {
                    const qsizetype close = source.indexOf(u'}', i + 2);
                    if (close < 0)
                        reject(source, "unterminated \\u{…}");
                    out += QStringLiteral("\\x{") + source.mid(i + 2, close - i - 2) + u'}';
                    i = close;
                } else if (i + 4 < n && isHex(source.at(i + 1)) && isHex(source.at(i + 2)) && isHex(source.at(i + 3))
                           && isHex(source.at(i + 4))) {
                    out += QStringLiteral("\\x{") + source.mid(i + 1, 4) + u'}';
                    i += 4;
                } else {
                    out += u'u';
                }
                break;
            }
            case u'p':
            case u'P':
                if (unicodeMode)
                    out += u'\\' + QString(e);
                else
                    out += e;
                break;
            default:
                out += u'\\';
                out += e;
                break;
            }
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            else if (c == u'[')
                out += u'\\'; // a POSIX class opener in PCRE2, a plain bracket here
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'[':
            if (source.mid(i, 2) == u"[]") {
                out += u"(?!)";
                ++i;
            } else if (source.mid(i, 3) == u"[^]") {
                out += u"[\\s\\S]";
                i += 2;
            } else {
                inClass = true;
                out += c;
                if (i + 1 < n && source.at(i + 1) == u'^')
                    out += source.at(++i);
            }
            break;
        case u'$': out += u"\\z"; break;
        case u'.': out += u"[^\\x{0A}\\x{0D}\\x{2028}\\x{2029}]"; break;
        default: out += c; break;
        }
    }
    if (inClass)
        reject(source, "unterminated character class");
    return out;
}

EcmaRegex::EcmaRegex(const QString &source, Flags flags) : _source(source)
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (flags.testFlag(ignoreCase))
        options |= QRegularExpression::CaseInsensitiveOption;
    _regex = QRegularExpression(translate(source, flags), options);
    if (!_regex.isValid())
        reject(source, qPrintable(_regex.errorString()));
    _regex.optimize();
}

QRegularExpressionMatch EcmaRegex::match(const QString &text, qsizetype from) const
{
    return _regex.match(text, from);
}

QRegularExpressionMatchIterator EcmaRegex::globalMatch(const QString &text) const
{
    return _regex.globalMatch(text);
}

QString EcmaRegex::replaceFirst(const QString &text, const QString &replacement) const
{
    const QRegularExpressionMatch m = _regex.match(text);
    if (!m.hasMatch())
        return text;
    return text.left(m.capturedStart()) + replacement + text.mid(m.capturedEnd());
}

QString EcmaRegex::replaceAll(const QString &text, const QString &replacement) const
{
    return replaceAll(text, [&replacement](const QRegularExpressionMatch &) { return replacement; });
}

QString EcmaRegex::replaceAll(const QString &text,
                              const std::function<QString(const QRegularExpressionMatch &)> &replace) const
{
    QRegularExpressionMatchIterator it = _regex.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += replace(m);
        copied = m.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace korvanta
