#pragma once

#include <QString>
#include <QStringList>

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::detail {

/// A character of the ECMAScript white-space set (WhiteSpace and
/// LineTerminator), which the patterns' \s stands for.
inline bool isEcmaSpace(char16_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000
           || c == 0xFEFF;
}

/// True when `word` occurs in `text` directly followed by white space.
inline bool hasWordBeforeSpace(const QString &text, QStringView word)
{
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype next = at + word.size();
        if (next < text.size() && isEcmaSpace(text.at(next).unicode()))
            return true;
    }
    return false;
}

/// True when a digit, then optional white space, then "am"/"pm"/"a."/"p."
/// occurs in case-folded `text`: what an hour with a marker needs.
inline bool hasDigitThenMarker(const QString &text)
{
    for (qsizetype k = 1; k + 1 < text.size(); ++k) {
        const char16_t c = text.at(k).unicode();
        const char16_t n = text.at(k + 1).unicode();
        if ((c != u'a' && c != u'p') || (n != u'm' && n != u'.'))
            continue;
        qsizetype back = k - 1;
        while (back > 0 && isEcmaSpace(text.at(back).unicode()))
            --back;
        const char16_t d = text.at(back).unicode();
        if (d >= u'0' && d <= u'9')
            return true;
    }
    return false;
}

/// Which kinds of characters a text holds, so that the parser can skip the
/// pattern families that cannot match it (a Russian pattern on an English
/// line, a date pattern on a line without digits). Conservative: a character
/// that case-folds into a family's letters counts for that family.
struct TextTraits
{
    bool cyrillic = false; ///< a character of the Cyrillic blocks
    bool latin = false;    ///< any other letter
    bool digit = false;    ///< an ASCII digit (the patterns' \d is ASCII)
    bool colon = false;

    static TextTraits of(const QString &text)
    {
        TextTraits t;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= u'0' && u <= u'9') {
                t.digit = true;
            } else if (u == u':') {
                t.colon = true;
            } else if ((u >= 0x0400 && u <= 0x052F) || (u >= 0x1C80 && u <= 0x1C8F) || (u >= 0x2DE0 && u <= 0x2DFF)
                       || (u >= 0xA640 && u <= 0xA69F)) {
                t.cyrillic = true;
            } else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= 0x80 && c.isLetter())) {
                t.latin = true;
            }
        }
        return t;
    }
};

} // namespace korvanta::detail

namespace korvanta::detail {

/// Answers "does the text contain one of these words?" for many short words
/// at the cost of a bit test for most of them: the text's character pairs
/// are hashed into a bitmap once, and a word is searched for only when its
/// first pair is there. Give it case-folded text and case-folded words.
class WordSearch
{
public:
    /// Words prepared for `containsAny`: each with the hash of its first pair.
    class Words
    {
    public:
        explicit Words(const QStringList &words)
        {
            for (const QString &word : words) {
                std::u16string w(reinterpret_cast<const char16_t *>(word.utf16()), size_t(word.size()));
                const size_t hash = w.size() >= 2 ? pairHash(w[0], w[1]) : noHash;
                _words.push_back({hash, std::move(w)});
            }
        }

    private:
        friend class WordSearch;
        std::vector<std::pair<size_t, std::u16string>> _words;
    };

    explicit WordSearch(const QString &folded)
        : _text(reinterpret_cast<const char16_t *>(folded.utf16()), size_t(folded.size()))
    {
        for (size_t i = 0; i + 1 < _text.size(); ++i)
            _pairs.set(pairHash(_text[i], _text[i + 1]));
    }

    bool contains(QStringView word) const
    {
        const std::u16string_view w(reinterpret_cast<const char16_t *>(word.utf16()), size_t(word.size()));
        if (w.size() >= 2 && !_pairs[pairHash(w[0], w[1])])
            return false;
        return _text.find(w) != std::u16string_view::npos;
    }

    bool containsAny(const Words &words) const
    {
        for (const auto &[hash, word] : words._words) {
            if ((hash == noHash || _pairs[hash]) && _text.find(word) != std::u16string_view::npos)
                return true;
        }
        return false;
    }

private:
    static constexpr size_t noHash = size_t(-1);
    static size_t pairHash(char16_t a, char16_t b) { return (size_t(a) * 31 + size_t(b)) % 1024; }

    std::u16string_view _text; ///< views the caller's string, which must outlive this
    std::bitset<1024> _pairs;
};

} // namespace korvanta::detail
