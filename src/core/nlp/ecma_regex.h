#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>

namespace korvanta {

/// One ECMAScript (ECMA-262) pattern source with its flags, compiled onto
/// PCRE2 through QRegularExpression.
///
/// The parser's patterns are written in the ECMAScript dialect, which differs
/// from PCRE2 in a few places that matter for typed text; the translation
/// closes them:
/// - `\s` / `\S` are the ECMAScript white-space set (no-break space, the
///   Unicode spaces, line and paragraph separators, BOM), not ASCII only;
/// - `$` is the end of the input only (PCRE2 also accepts a final newline);
/// - `.` excludes exactly the four ECMAScript line terminators;
/// - `\d`, `\w` and `\b` stay ASCII, as in ECMAScript (PCRE2 runs without
///   Unicode properties here), while case-insensitive matching still folds
///   Cyrillic and accented Latin letters (PCRE2 in UTF mode);
/// - `\v`, `\uXXXX` and `\u{…}` mean what ECMAScript says; `[]` matches
///   nothing and `[^]` matches any character;
/// - `\p{…}` is a property escape in Unicode mode and the letter "p" outside it.
///
/// Patterns are compiled and JIT-optimised once, on construction. A source
/// that does not compile throws std::invalid_argument: the patterns are part
/// of the program, so that is a programming error, never a user input error.
class EcmaRegex
{
public:
    enum Flag { none = 0, ignoreCase = 1, unicode = 2 };
    Q_DECLARE_FLAGS(Flags, Flag)

    EcmaRegex(const QString &source, Flags flags);

    /// The leftmost match at or after `from` (look-behind sees the text before).
    QRegularExpressionMatch match(const QString &text, qsizetype from = 0) const;
    /// Every non-overlapping match from left to right.
    QRegularExpressionMatchIterator globalMatch(const QString &text) const;
    bool matches(const QString &text) const { return match(text).hasMatch(); }

    /// The leftmost match replaced by `replacement`, taken literally.
    QString replaceFirst(const QString &text, const QString &replacement) const;
    /// Every match replaced by `replacement`, taken literally.
    QString replaceAll(const QString &text, const QString &replacement) const;
    /// Every match replaced by what `replace` returns for it; the text
    /// between matches is copied unchanged.
    QString replaceAll(const QString &text,
                       const std::function<QString(const QRegularExpressionMatch &)> &replace) const;

    const QString &source() const { return _source; }
    /// The PCRE2 pattern the source was translated to.
    QString translatedPattern() const { return _regex.pattern(); }

    /// The translation alone (exposed for diagnostics and tests).
    static QString translate(const QString &source, Flags flags);

private:
    QString _source;
    QRegularExpression _regex;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(EcmaRegex::Flags)

} // namespace korvanta
