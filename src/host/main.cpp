// korvanta: the program the user starts. It makes the application object,
// loads the application module data/app.so from beside the executable and
// runs the module's entry, which builds the interface. The top-level window
// and its QML engine are the host's too, but made only when the module first
// needs them: a start in the background ("--background", the start at
// login) brings up the tray, the scheduler and the notifications and makes
// neither until the window is first shown. The window's close button only
// hides it; the tray's Quit ends the program, and so do SIGTERM, SIGINT and
// SIGHUP, the same way.
//
// A start while a copy runs hands its wish to that copy and leaves: show
// the window, show it with the composer focused ("--quick-add"), or nothing
// (a start at login that finds the program running).

#include "desktop/launch_options.h"
#include "single_instance.h"
#ifdef Q_OS_WIN
#include "windows/engine_window.h"

#include <QScopeGuard>

#include <io.h>
#include <objbase.h>
#else
#include "graphics_driver_warm_up.h"
#include "platform/linux/session_bus_address.h"
#include "quit_on_signal.h"
#endif

#include <QApplication>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

constexpr QPoint windowOrigin{10, 10};
constexpr QSize windowSize{400, 760};

#ifdef Q_OS_WIN
/// The host's own window with the Qt Quick window inside, made on the
/// module's first call of `makeWindow` and kept until the host ends (before
/// the application object).
struct Window
{
    std::unique_ptr<korvanta::EngineWindow> host;
};
Window *theWindow = nullptr;

void makeWindow(QQuickWindow **window, QQmlEngine **engine)
{
    if (!theWindow->host) {
        auto host = std::make_unique<korvanta::EngineWindow>();
        if (!host->create(L"Korvanta", {windowOrigin.x(), windowOrigin.y()},
                          {windowSize.width(), windowSize.height()})) {
            // The module cannot run without its window.
            std::fputs("Failed to create view controller.\n", stderr);
            std::fflush(stderr);
            std::_Exit(1);
        }
        host->setQuitOnClose(true);
        host->view()->setTitle(QStringLiteral("Korvanta"));
        theWindow->host = std::move(host);
    }
    *window = theWindow->host->view();
    *engine = theWindow->host->engine();
}

/// A program started from a console writes there; one started by a debugger
/// without a console gets one of its own; otherwise nothing is printed
/// anywhere. Output already redirected (a pipe, a file) stays where it goes.
void attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        for (auto [stream, handle] : {std::pair{stdout, STD_OUTPUT_HANDLE}, std::pair{stderr, STD_ERROR_HANDLE}}) {
            if (GetFileType(GetStdHandle(handle)) == FILE_TYPE_UNKNOWN || _fileno(stream) < 0)
                std::freopen("CONOUT$", "w", stream);
        }
        return;
    }
    if (!IsDebuggerPresent() || !AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
}
#else
/// The window and its engine, made on the module's first call of
/// `makeWindow` and kept until the host ends (before the application object).
struct Window
{
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    /// The graphics driver loading while the module starts; over once the
    /// window exists.
    std::optional<GraphicsDriverWarmUp> driverWarmUp;
};
Window *theWindow = nullptr;

void makeWindow(QQuickWindow **window, QQmlEngine **engine)
{
    if (!theWindow->window) {
        theWindow->engine = std::make_unique<QQmlEngine>();
        theWindow->window = std::make_unique<QQuickWindow>();
        theWindow->window->setTitle(QStringLiteral("Korvanta"));
        theWindow->window->setGeometry(QRect(windowOrigin, windowSize));
        theWindow->driverWarmUp.reset();
    }
    *window = theWindow->window.get();
    *engine = theWindow->engine.get();
}
#endif

using WindowMaker = void (*)(QQuickWindow **, QQmlEngine **);
using ModuleEntry = bool (*)(WindowMaker, QString *);
using ModuleActivate = void (*)(int);

/// Loads the module and runs its entry; false, with the reason on standard
/// error, when either fails. The module stays loaded for the life of the
/// process. `activate` receives the module's handler of later starts;
/// `windowAtOnce` says the module makes the window before it returns.
bool startModule(ModuleActivate *activate, [[maybe_unused]] bool windowAtOnce)
{
    QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.so"));
    const auto moduleFailed = [&module] {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fprintf(stderr, "%s\n", qPrintable(module.errorString()));
        return false;
    };
    if (!module.load())
        return moduleFailed();
    auto entry = reinterpret_cast<ModuleEntry>(module.resolve("korvanta_module_start"));
    *activate = reinterpret_cast<ModuleActivate>(module.resolve("korvanta_module_activate"));
    if (!entry || !*activate)
        return moduleFailed();
#ifndef Q_OS_WIN
    // Only now: loading a library holds the dynamic loader's lock, so a
    // driver loading beside the module's own libraries would only delay them.
    if (windowAtOnce)
        theWindow->driverWarmUp.emplace();
#endif
    // The module came up far enough to say what stopped it (a store that
    // cannot be opened): that reason is the whole message.
    QString error;
    if (entry(&makeWindow, &error))
        return true;
    std::fprintf(stderr, "korvanta: %s\n", qPrintable(error));
    return false;
}

/// Holds back what Qt logs while the application object connects to the
/// display. Without a display Qt ends the process from a fatal message (status
/// 134, a page about reinstalling); the user gets one line and status 1
/// instead. With a display, what was held back is passed on as it was.
class DisplayConnectionGuard
{
public:
    DisplayConnectionGuard() { _previous = qInstallMessageHandler(&DisplayConnectionGuard::hold); }
    ~DisplayConnectionGuard()
    {
        qInstallMessageHandler(_previous);
        for (const Held &message : std::as_const(held()))
            qt_message_output(message.type, QMessageLogContext(), message.text);
    }

private:
    struct Held
    {
        QtMsgType type;
        QString text;
    };
    static QList<Held> &held()
    {
        static QList<Held> messages;
        return messages;
    }
    static void hold(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtFatalMsg) {
            held().append({type, text});
            return;
        }
        std::fputs("korvanta: no graphical display to show the window on; start it in a desktop session (DISPLAY "
                   "or WAYLAND_DISPLAY)\n",
                   stderr);
        std::_Exit(1);
    }
    static inline QtMessageHandler _previous = nullptr;
};

/// The arguments as the program got them, before Qt takes its own out.
QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    attachConsole();
    // The thread's apartment, before Qt or a shell call picks another.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const auto uninitialiseCom = qScopeGuard([com] {
        if (SUCCEEDED(com))
            CoUninitialize();
    });
#endif
    // Help and the version need no display and start nothing.
    if (const auto asked = korvanta::LaunchOptions::fromArguments(rawArguments(argc, argv));
        asked.help || asked.version) {
        if (asked.help)
            std::fputs(qPrintable(korvanta::LaunchOptions::helpText()), stdout);
        else
            std::puts("korvanta " KORVANTA_VERSION_TEXT);
        return 0;
    }
#ifndef Q_OS_WIN
    korvanta::avoidSessionBusAutolaunch();
#endif
    std::optional<DisplayConnectionGuard> displayGuard(std::in_place);
    QApplication app(argc, argv);
    displayGuard.reset();
    QApplication::setApplicationName(QStringLiteral("korvanta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvanta"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANTA_VERSION_TEXT));
    QApplication::setDesktopFileName(QStringLiteral("korvanta"));
    // The window hides on close; the process lives on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before the instance socket exists, so that no signal can end the
    // program and leave the socket behind.
#ifndef Q_OS_WIN
    QuitOnSignal quitOnSignal;
#endif

    const auto options = korvanta::LaunchOptions::fromArguments(QCoreApplication::arguments());
    if (!options.unknown.isEmpty()) {
        std::fprintf(stderr, "korvanta: unknown option \"%s\"\n%s\n", qPrintable(options.unknown),
                     qPrintable(korvanta::LaunchOptions::usage()));
        return 2;
    }
    SingleInstance instance(SingleInstance::defaultSocketPath());
    if (instance.handOverOrListen(static_cast<SingleInstance::Request>(options.request())))
        return 0;

    Window window;
    theWindow = &window;
    ModuleActivate activate = nullptr;
    QObject::connect(&instance, &SingleInstance::activationRequested, &app,
                     [&activate](SingleInstance::Request request) {
                         if (activate)
                             activate(static_cast<int>(request));
                     });

    // A start in the background makes no window until it is first shown.
    if (!startModule(&activate, !options.background))
        return 1;
    return app.exec();
}
