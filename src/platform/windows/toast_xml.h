#pragma once

#include "desktop/notification_service.h"

#include <QString>

namespace korvanta {

/// The audio element of a toast: the reminder sound, or the default sound
/// named but silent.
struct ToastAudio
{
    QString source;
    bool silent = false;
};

/// The audio of a notification that does or does not play its sound.
ToastAudio toastAudio(bool playSound);

/// The launch argument of a button: Windows hands back only the activated
/// element's argument, so every button carries the notification's payload
/// beside its action id ("action=ACTION_DONE&payload=42"); the body's
/// launch argument is "payload=42".
QString toastArgument(const QString &actionId, const QString &payload);

/// What an activation's argument says: the action id (none for the body)
/// and the payload. An argument of another shape gives its whole text as
/// the payload, which is then not a number.
NotificationResponse parseToastArgument(const QString &argument);

/// The toast document for `request`: the generic template (ToastGeneric)
/// with the title and the body as its two text lines, the payload as the
/// launch argument, one foreground-activating action per button and the
/// audio element; looping is never on. Texts are escaped for XML.
QString toastXml(const NotificationRequest &request);

} // namespace korvanta
