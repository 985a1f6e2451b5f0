#include "platform/linux/xdg_autostart.h"

#include "update/installation_kind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace korvanta {
namespace {

const QString errorCode = QStringLiteral("loginStart");

/// The value of `key` in the entry's main group, or a null text.
QString entryValue(const QByteArray &contents, QLatin1StringView key)
{
    bool inMainGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && QStringView(line).left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

XdgAutostart::XdgAutostart(QString configHome, QStringList command)
    : _configHome(std::move(configHome)), _command(std::move(command))
{}

XdgAutostart XdgAutostart::forRunningProgram()
{
    const QString program = runningInstallationKind() == InstallationKind::packaged
                                ? QStringLiteral("korvanta")
                                : QCoreApplication::applicationFilePath();
    return XdgAutostart(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                        {program, QStringLiteral("--background")});
}

QString XdgAutostart::entryPath() const
{
    return QDir(_configHome).filePath(QStringLiteral("autostart/korvanta.desktop"));
}

bool XdgAutostart::isEnabled() const
{
    QFile entry(entryPath());
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    // The desktop's own session settings turn an entry off without deleting
    // it; such an entry is off here too.
    const QByteArray contents = entry.read(64 * 1024);
    return entryValue(contents, QLatin1StringView("Hidden")) != u"true"
           && entryValue(contents, QLatin1StringView("X-GNOME-Autostart-enabled")) != u"false";
}

QByteArray XdgAutostart::entryContents() const
{
    QStringList exec;
    for (const QString &argument : _command)
        exec.append(execArgument(argument));
    // A program that has been removed (the package, or the portable folder)
    // makes the session skip the entry instead of failing to start it.
    QString tryExec = _command.value(0);
    tryExec.replace(u'\\', QStringLiteral("\\\\"));
    tryExec.replace(u'\n', QStringLiteral("\\n"));
    const QString text =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Korvanta\n"
                       "Comment=Reminders in the tray from the start of the session\n"
                       "Comment[ru]=Напоминания в трее с начала сеанса\n"
                       "Comment[fr]=Les rappels dans la zone de notification dès l’ouverture de session\n"
                       "Exec=%1\n"
                       "TryExec=%2\n"
                       "Icon=korvanta\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(exec.join(u' '), tryExec);
    return text.toUtf8();
}

void XdgAutostart::setEnabled(bool on)
{
    const QString path = entryPath();
    if (!on) {
        QFile entry(path);
        if (QFileInfo(path).isSymLink() || entry.exists()) {
            if (!entry.remove())
                throw PlatformError(errorCode, QStringLiteral("%1: %2").arg(path, entry.errorString()));
        }
        return;
    }

    const QByteArray contents = entryContents();
    {
        QFile current(path);
        if (current.open(QIODevice::ReadOnly) && current.read(contents.size() + 1) == contents)
            return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw PlatformError(errorCode, QStringLiteral("%1: the folder cannot be created").arg(folder));
    QSaveFile entry(path);
    // Written beside the entry and renamed over it, so a session that starts
    // at the wrong moment never reads half an entry.
    if (!entry.open(QIODevice::WriteOnly) || entry.write(contents) != contents.size() || !entry.commit())
        throw PlatformError(errorCode, QStringLiteral("%1: %2").arg(path, entry.errorString()));
}

QString XdgAutostart::execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);

    QString result;
    for (const QChar c : argument) {
        if (c == u'%') {
            result += QStringLiteral("%%");
            continue;
        }
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            result += u'\\';
        result += c;
    }
    if (quote)
        result = u'"' + result + u'"';
    // The value is also a string of the key file, whose own escapes come
    // first when it is read.
    result.replace(u'\\', QStringLiteral("\\\\"));
    result.replace(u'\n', QStringLiteral("\\n"));
    result.replace(u'\t', QStringLiteral("\\t"));
    return result;
}

} // namespace korvanta
