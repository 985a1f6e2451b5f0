#pragma once

#include <QStringList>

namespace korvanta {

/// How the program was asked to start, read from its command line. Both the
/// host (to tell a running copy what this start wanted) and the application
/// module (to decide whether the window comes up) read it.
struct LaunchOptions
{
    /// "--background": the tray, the scheduler and the notifications come up
    /// and the window stays hidden until a later start or the tray shows it.
    /// The start at login uses it.
    bool background = false;
    /// "--quick-add": the window comes forward with the composer focused
    /// (the desktop entry's Quick add action). Wins over "--background".
    bool quickAdd = false;

    /// Unknown arguments are ignored: Qt takes its own, and an older desktop
    /// entry may pass ones this version no longer knows.
    static LaunchOptions fromArguments(const QStringList &arguments);
};

} // namespace korvanta
