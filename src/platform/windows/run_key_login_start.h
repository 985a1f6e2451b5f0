#pragma once

#include "desktop/login_start.h"

#include <QString>
#include <QStringList>

namespace korvanta {

/// Start at login as the per-user Run value: the string value "Korvanta"
/// under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run is
/// the state. It exists exactly while the start at login is on, and runs
/// the program with `--background` (the tray, the scheduler and the
/// notifications without a window).
class RunKeyLoginStart final : public LoginStart
{
public:
    /// `command` is the program and its arguments as the value runs them.
    explicit RunKeyLoginStart(QStringList command);

    /// This program (its absolute path) with `--background`.
    static RunKeyLoginStart forRunningProgram();

    bool isEnabled() const override;
    /// Writes or deletes the value; one that says the same already is left
    /// untouched. Throws PlatformError ("loginStart") naming the key when
    /// the registry refuses.
    void setEnabled(bool on) override;

    /// The value's data as written: the program's path in quotes, each
    /// argument quoted by the rules CommandLineToArgvW reads back.
    QString commandLine() const;
    /// The key and the value's name.
    static QString keyPath();
    static QString valueName();

private:
    QStringList _command;
};

} // namespace korvanta
