#pragma once

#include "desktop/login_start.h"

#include <QString>
#include <QStringList>

namespace korvanta {

/// Start at login as an XDG autostart entry: the file
/// `<config home>/autostart/korvanta.desktop` is the state. It exists (and
/// is not marked Hidden) exactly while the start at login is on; it starts
/// the program with `--background`, so the session gets the tray, the
/// scheduler and the notifications without a window.
class XdgAutostart final : public LoginStart
{
public:
    /// `configHome` is the user's configuration folder ($XDG_CONFIG_HOME);
    /// `command` is the program and its arguments as the entry runs them.
    XdgAutostart(QString configHome, QStringList command);

    /// The user's own folder and this program: the installed command name
    /// for a packaged program (the package manager keeps its path), the
    /// executable's absolute path for a portable folder.
    static XdgAutostart forRunningProgram();

    bool isEnabled() const override;
    /// Writes the entry atomically (the folders are created as needed), or
    /// removes it. An entry that says the same already is left untouched.
    void setEnabled(bool on) override;

    /// The entry's path.
    QString entryPath() const;
    /// The entry's contents as written.
    QByteArray entryContents() const;

    /// One argument of an Exec line, quoted as the desktop entry format
    /// wants it when it has to be (the file-level escaping of backslashes
    /// included).
    static QString execArgument(const QString &argument);

private:
    QString _configHome;
    QStringList _command;
};

} // namespace korvanta
