#include "server/stored_text.h"

namespace korvanta::server::StoredText {

namespace {

enum class Unit { kept, nul, loneSurrogate };

/// What the code unit at `i` is under the rule; a surrogate pair counts as
/// kept at its first half and is stepped over by the caller.
Unit unitAt(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.unicode() == 0)
        return Unit::nul;
    if (c.isHighSurrogate())
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? Unit::kept : Unit::loneSurrogate;
    if (c.isLowSurrogate())
        return Unit::loneSurrogate;
    return Unit::kept;
}

bool isPairAt(QStringView text, qsizetype i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
}

} // namespace

std::optional<QString> fault(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (unitAt(text, i)) {
        case Unit::nul: return QStringLiteral("holds a NUL character");
        case Unit::loneSurrogate: return QStringLiteral("holds a lone surrogate");
        case Unit::kept:
            if (isPairAt(text, i))
                ++i;
            break;
        }
    }
    return std::nullopt;
}

QString cleaned(QStringView text)
{
    // An empty literal, not a null QString: Qt SQL binds a null one as NULL.
    QString out = QStringLiteral("");
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (unitAt(text, i)) {
        case Unit::nul: break;
        case Unit::loneSurrogate: out += QChar(QChar::ReplacementCharacter); break;
        case Unit::kept:
            out += text.at(i);
            if (isPairAt(text, i))
                out += text.at(++i);
            break;
        }
    }
    return out;
}

} // namespace korvanta::server::StoredText
