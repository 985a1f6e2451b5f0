#pragma once

#include <QString>
#include <QStringList>

namespace korvanta {

/// What a later start asks of the running program; the host hands the
/// number to the application module, so the values are fixed.
enum class LaunchRequest : int {
    /// Show the window (a plain start).
    show = 0,
    /// Show the window with the composer focused ("--quick-add").
    quickAdd = 1,
    /// Nothing: a start at login found the program already running.
    stayHidden = 2,
};

/// How the program was asked to start, read from its command line. Both the
/// host (to tell a running copy what this start wanted) and the application
/// module (to decide whether the window comes up) read it.
struct LaunchOptions
{
    /// "--background": the tray, the scheduler and the notifications come up
    /// and the window stays hidden until a later start or the tray shows it.
    /// The start at login uses it, and so does COM's start for a click on a
    /// toast ("-Embedding", Windows only).
    bool background = false;
    /// "--quick-add": the window comes forward with the composer focused
    /// (the desktop entry's Quick add action). Wins over "--background".
    bool quickAdd = false;
    /// "--help" or "-h": print helpText() and end, starting nothing.
    bool help = false;
    /// "--version" or "-v": print the version and end, starting nothing.
    bool version = false;
    /// The first argument this program does not know (empty when none): the
    /// host refuses it with usage() and status 2 rather than start.
    QString unknown;

    /// Reads `arguments` (the program itself first). Qt's own options must
    /// be gone already (the application object takes them out); help and
    /// version are found wherever they stand.
    static LaunchOptions fromArguments(const QStringList &arguments);

    /// What this start asks of a copy that runs already.
    LaunchRequest request() const;

    /// "Usage: korvanta [--background | --quick-add]", one line.
    static QString usage();
    /// The usage line and what each option does.
    static QString helpText();
};

} // namespace korvanta
