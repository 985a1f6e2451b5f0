#include "cli.h"

namespace korvanta::cli {

namespace {

bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) // C0, DEL, C1 (0x9B starts a sequence as ESC [ does)
           || c == 0x2028 || c == 0x2029        // line and paragraph separators
           || (c >= 0x202A && c <= 0x202E)      // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069);     // isolates
}

} // namespace

QString terminalSafe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (!needsEscape(c)) {
            safe.append(QChar::fromUcs4(c));
            continue;
        }
        switch (c) {
        case U'\n': safe.append(u"\\n"); break;
        case U'\r': safe.append(u"\\r"); break;
        case U'\t': safe.append(u"\\t"); break;
        default:
            safe.append(c < 0x100 ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QChar(u'0'))
                                  : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0')));
        }
    }
    return safe;
}

} // namespace korvanta::cli
