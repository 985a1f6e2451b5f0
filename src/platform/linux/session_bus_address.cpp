#include "platform/linux/session_bus_address.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

namespace korvanta {

void avoidSessionBusAutolaunch()
{
    // libdbus takes an empty value for an unset one and autolaunches too.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty())
        runtimeDir = QStringLiteral("/run/user/%1").arg(::getuid());
    // A D-Bus address escapes every byte but letters, digits and -_/.\* .
    const QByteArray path = (runtimeDir + QStringLiteral("/bus")).toUtf8().toPercentEncoding("/\\*", "~");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
}

} // namespace korvanta
