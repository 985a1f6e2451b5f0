#pragma once

#include "nlp/ecma_regex.h"

#include <QSet>
#include <QString>

// The parser's first and last steps: rewriting Russian input into the
// canonical forms the span patterns know, and cleaning what is left of the
// text into the reminder's title.
namespace korvanta {

namespace detail {

/// The normalised input. Every offset the parser uses is a position in
/// `text`, and the title is cut from it.
struct NormalizedInput
{
    QString text;
    /// Offsets of the "в" of each "в HH:00" the rewrite wrote with an
    /// unambiguous hour (a part-of-day word was given, or it came from "в час").
    QSet<qsizetype> explicitTimeStarts;
};

} // namespace detail

/// Rewrites Russian phrasings: "--" to "—", a leading "5м"/"2ч"/"3д"
/// shorthand, half hours and bare units after "через", "послезавтра", hours
/// counted with "часа"/"часов" and "в час".
detail::NormalizedInput _normalizeRu(const QString &input);

/// The title from what is left after the spans are cut out: white space
/// collapsed, leading fillers ("напомни мне", "remind me to", "rappelle-moi")
/// and punctuation dropped, one trailing polite word dropped. May be empty.
QString _cleanText(const QString &text);

/// The shared cleaning patterns.
const EcmaRegex &_leadPunct();
const EcmaRegex &_leadWord();
const EcmaRegex &_tail();

} // namespace korvanta
