#pragma once

#include <QString>

namespace korvanta::detail {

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
