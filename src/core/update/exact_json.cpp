/*
 * Turns UTF-8 bytes into a tree of JSON values and throws on input that breaks the grammar instead
 * of repairing it. Parsing first decodes the whole input, then runs a recursive descent over the
 * text, in which one shared position only moves forward. Numbers stay as the characters they were
 * written with and are converted when a caller asks for an integer or a double, so no digit is
 * lost on the way in. Object members keep their order and their duplicates, and the lookup settles
 * which one counts.
 */
#include "update/exact_json.h"

#include <QStringDecoder>

namespace korvanta {

// Each reading method starts at `_at` and leaves it just past what it consumed; a failure throws,
// so no partial value gets out. An instance reads its text once, because nothing sets `_at` back.
class ExactJsonParser
{
public:
    ExactJsonParser(const QString &text, int maxDepth) : _text(text), _maxDepth(maxDepth) {}

    ExactJson document()
    {
        skipSpace();
        ExactJson value = this->value(0);
        skipSpace();
        // `value` stops after the first complete value, so input such as `{} {}` is turned down
        // only here.
        if (_at != _text.size())
            fail("trailing characters");
        return value;
    }

private:
    [[noreturn]] void fail(const char *what) const
    {
        throw ExactJson::ParseError(std::string("invalid JSON: ") + what);
    }

    // U+0000 stands for the end here but may also occur in the text; `atEnd` tells the two apart.
    QChar peek() const { return _at < _text.size() ? _text.at(_at) : QChar(); }
    bool atEnd() const { return _at >= _text.size(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const QChar c = _text.at(_at);
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++_at;
        }
    }

    void expect(QChar c)
    {
        if (peek() != c || atEnd())
            fail("unexpected character");
        ++_at;
    }

    void literal(QStringView word)
    {
        // `mid` is clamped to the text, so a cut-off `tru` compares unequal rather than reading
        // past the end.
        if (QStringView(_text).mid(_at, word.size()) != word)
            fail("unknown literal");
        _at += word.size();
    }

    ExactJson value(int depth)
    {
        // The outermost value has depth 0 and scalars count too: with a limit of 1, `[[]]` passes
        // but `[[1]]` fails, as the 1 sits at depth 2. This bounds the recursion and so the stack
        // it uses.
        if (depth > _maxDepth)
            fail("nested too deeply");
        ExactJson result;
        const QChar c = peek();
        if (atEnd())
            fail("unexpected end");
        if (c == u'{') {
            result._kind = ExactJson::Kind::object;
            ++_at;
            skipSpace();
            if (peek() == u'}' && !atEnd()) {
                ++_at;
                return result;
            }
            for (;;) {
                // A comma must be followed by another key, so `{"a":1,}` fails in `string` at the
                // brace.
                skipSpace();
                QString key = string();
                skipSpace();
                expect(u':');
                skipSpace();
                result._members.append({std::move(key), value(depth + 1)});
                skipSpace();
                if (peek() == u',' && !atEnd()) {
                    ++_at;
                    continue;
                }
                expect(u'}');
                return result;
            }
        }
        if (c == u'[') {
            result._kind = ExactJson::Kind::array;
            ++_at;
            skipSpace();
            if (peek() == u']' && !atEnd()) {
                ++_at;
                return result;
            }
            for (;;) {
                skipSpace();
                result._elements.append(value(depth + 1));
                skipSpace();
                if (peek() == u',' && !atEnd()) {
                    ++_at;
                    continue;
                }
                expect(u']');
                return result;
            }
        }
        if (c == u'"') {
            result._kind = ExactJson::Kind::string;
            result._text = string();
            return result;
        }
        if (c == u't' || c == u'f') {
            result._kind = ExactJson::Kind::boolean;
            result._boolean = c == u't';
            literal(result._boolean ? u"true" : u"false");
            return result;
        }
        if (c == u'n') {
            literal(u"null");
            return result;
        }
        // Whatever matched nothing above is tried as a number; a stray `]` after a trailing comma
        // fails there for want of a digit.
        result._kind = ExactJson::Kind::number;
        result._text = number();
        return result;
    }

    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    void digits()
    {
        if (!isDigit(peek()) || atEnd())
            fail("digit expected");
        while (!atEnd() && isDigit(peek()))
            ++_at;
    }

    QString number()
    {
        const qsizetype start = _at;
        if (peek() == u'-')
            ++_at;
        // A leading zero ends the integer part: of `01` only the `0` is taken, and the caller then
        // fails on the `1`.
        if (peek() == u'0' && !atEnd())
            ++_at;
        else
            digits();
        if (peek() == u'.' && !atEnd()) {
            ++_at;
            digits();
        }
        if ((peek() == u'e' || peek() == u'E') && !atEnd()) {
            ++_at;
            if (peek() == u'+' || peek() == u'-')
                ++_at;
            digits();
        }
        return _text.mid(start, _at - start);
    }

    int hex4()
    {
        if (_at + 4 > _text.size())
            fail("short escape");
        int code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(_text.at(_at++));
            if (digit < 0)
                fail("bad escape");
            // `00e9` gives 0, 0, 14, then 14 * 16 + 9 = 233.
            code = code * 16 + digit;
        }
        return code;
    }

    static int hexDigit(QChar c)
    {
        if (c >= u'0' && c <= u'9')
            return c.unicode() - '0';
        if (c >= u'a' && c <= u'f')
            return c.unicode() - 'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c.unicode() - 'A' + 10;
        return -1;
    }

    QString string()
    {
        expect(u'"');
        QString out;
        for (;;) {
            if (atEnd())
                fail("unterminated string");
            const QChar c = _text.at(_at++);
            if (c == u'"')
                return out;
            if (c.unicode() < 0x20)
                fail("control character in string");
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd())
                fail("unterminated escape");
            switch (_text.at(_at++).unicode()) {
            case '"': out.append(u'"'); break;
            case '\\': out.append(u'\\'); break;
            case '/': out.append(u'/'); break;
            case 'b': out.append(u'\b'); break;
            case 'f': out.append(u'\f'); break;
            case 'n': out.append(u'\n'); break;
            case 'r': out.append(u'\r'); break;
            case 't': out.append(u'\t'); break;
            case 'u': out.append(QChar(char16_t(hex4()))); break;
            default: fail("bad escape");
            }
        }
    }

    // Held by reference: the text must outlive the parser, as `decoded` does in `parse`.
    const QString &_text;
    const int _maxDepth;
    qsizetype _at = 0;
};

ExactJson ExactJson::parse(QByteArrayView text, int maxDepth)
{
    // Stateless makes a sequence cut off at the end of the input count as an error. The error
    // state can be asked for only after the conversion to QString has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        throw ParseError("invalid JSON: not UTF-8");
    return ExactJsonParser(decoded, maxDepth).document();
}

// Goes by the spelling, not the value: `1.0` and `1e3` give nothing, and neither does
// 9223372036854775808, one past the qint64 range.
std::optional<qint64> ExactJson::integer() const
{
    if (_kind != Kind::number || _text.contains(u'.') || _text.contains(u'e') || _text.contains(u'E'))
        return std::nullopt;
    bool ok = false;
    const qint64 value = _text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Takes integers as well, rounded to the nearest double: 9007199254740993 becomes
// 9007199254740992, while `integer` keeps it exact. A number too large for a double, such as
// `1e400`, gives nothing.
std::optional<double> ExactJson::number() const
{
    if (_kind != Kind::number)
        return std::nullopt;
    bool ok = false;
    const double value = _text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Searches from the back, so the last of several equal keys wins: `{"a":1,"a":2}` yields 2. A null
// pointer means the key is absent, unlike a member whose value is JSON null. The result points
// into this object and must not outlive it.
const ExactJson *ExactJson::member(QStringView key) const
{
    for (auto it = _members.crbegin(); it != _members.crend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

} // namespace korvanta
