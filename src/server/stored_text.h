#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korvanta::server {

/// The one rule for text that reaches the store, whichever road it comes by:
/// a desktop's sync push or a chat message. PostgreSQL text cannot hold
/// U+0000, and a lone UTF-16 surrogate has no UTF-8 form, so each backend
/// would refuse or mangle such text in its own way, and a desktop that
/// received it would have its next push refused. The sync road refuses what
/// breaks the rule (its client can tell its user); the chat road cleans it,
/// since nobody can take the characters out of a forwarded message.
namespace StoredText {

/// What in `text` breaks the rule, as the end of a sentence ("holds a NUL
/// character", "holds a lone surrogate"), or nothing when it keeps it.
std::optional<QString> fault(QStringView text);

/// `text` within the rule: NULs dropped, each lone surrogate replaced by
/// U+FFFD. Never a null QString, so a missing text is stored as "".
QString cleaned(QStringView text);

} // namespace StoredText

} // namespace korvanta::server
