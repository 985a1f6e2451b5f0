#include "desktop/launch_options.h"

namespace korvanta {

LaunchOptions LaunchOptions::fromArguments(const QStringList &arguments)
{
    LaunchOptions options;
    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--background")
            options.background = true;
        else if (argument == u"--quick-add")
            options.quickAdd = true;
        else if (argument == u"--help" || argument == u"-h")
            options.help = true;
        else if (argument == u"--version" || argument == u"-v")
            options.version = true;
#ifdef Q_OS_WIN
        // COM adds it when it starts the program for a click on a toast of
        // an earlier run; the click itself arrives through the activator.
        else if (argument.compare(u"-Embedding", Qt::CaseInsensitive) == 0
                 || argument.compare(u"/Embedding", Qt::CaseInsensitive) == 0)
            options.background = true;
#endif
        else if (options.unknown.isEmpty())
            options.unknown = argument;
    }
    if (options.quickAdd)
        options.background = false;
    return options;
}

LaunchRequest LaunchOptions::request() const
{
    if (quickAdd)
        return LaunchRequest::quickAdd;
    return background ? LaunchRequest::stayHidden : LaunchRequest::show;
}

QString LaunchOptions::usage()
{
    return QStringLiteral("Usage: korvanta [--background | --quick-add]");
}

QString LaunchOptions::helpText()
{
    return usage()
           + QStringLiteral("\n\nKorvanta, a reminder program: type one line (\"call mom tomorrow at 9\") and be "
                            "reminded.\nA start while Korvanta runs brings its window forward.\n\n"
                            "  --background  start in the tray without showing the window (the start at login)\n"
                            "  --quick-add   show the window with the composer ready\n"
                            "  --help        show this help and exit\n"
                            "  --version     show the version and exit\n");
}

} // namespace korvanta
