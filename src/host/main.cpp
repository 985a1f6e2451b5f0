// korvanta: the program the user starts. It makes the application object and
// the top-level window with its QML engine, loads the application module
// data/app.so from beside the executable and hands both to the module's
// entry, which builds the interface and shows the window after its first
// frame. The window's close button only hides it; the tray's Quit ends the
// program, and so do SIGTERM, SIGINT and SIGHUP, the same way.
//
// "--background" (the start at login) brings up everything but the window;
// "--quick-add" brings the window up with the composer focused. A start
// while a copy runs hands its wish to that copy and leaves.

#include "desktop/launch_options.h"
#include "platform/linux/session_bus_address.h"
#include "quit_on_signal.h"
#include "single_instance.h"

#include <QApplication>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>

namespace {

constexpr QPoint windowOrigin{10, 10};
constexpr QSize windowSize{400, 760};

using ModuleEntry = bool (*)(QQuickWindow *, QQmlEngine *, QString *);
using ModuleQuickAdd = void (*)();

/// Loads the module and runs its entry; false with the reason when either
/// fails. The module stays loaded for the life of the process. `quickAdd`
/// receives the module's Quick add, or null when it has none.
bool startModule(QQuickWindow *window, QQmlEngine *engine, ModuleQuickAdd *quickAdd, QString *error)
{
    QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.so"));
    if (!module.load()) {
        *error = module.errorString();
        return false;
    }
    auto entry = reinterpret_cast<ModuleEntry>(module.resolve("korvanta_module_main"));
    if (!entry) {
        *error = module.errorString();
        return false;
    }
    *quickAdd = reinterpret_cast<ModuleQuickAdd>(module.resolve("korvanta_module_quick_add"));
    return entry(window, engine, error);
}

SingleInstance::Request requestOf(const korvanta::LaunchOptions &options)
{
    if (options.quickAdd)
        return SingleInstance::Request::quickAdd;
    return options.background ? SingleInstance::Request::stayHidden : SingleInstance::Request::show;
}

void bringForward(QQuickWindow &window)
{
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

} // namespace

int main(int argc, char *argv[])
{
    korvanta::avoidSessionBusAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvanta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvanta"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANTA_VERSION_TEXT));
    QApplication::setDesktopFileName(QStringLiteral("korvanta"));
    // The window hides on close; the process lives on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before the instance socket exists, so that no signal can end the
    // program and leave the socket behind.
    QuitOnSignal quitOnSignal;

    const auto options = korvanta::LaunchOptions::fromArguments(QCoreApplication::arguments());
    SingleInstance instance(SingleInstance::defaultSocketPath());
    if (instance.handOverOrListen(requestOf(options)))
        return 0;

    QQmlEngine engine;
    QQuickWindow window;
    window.setTitle(QStringLiteral("Korvanta"));
    window.setGeometry(QRect(windowOrigin, windowSize));
    ModuleQuickAdd quickAdd = nullptr;
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     [&window, &quickAdd](SingleInstance::Request request) {
                         if (request == SingleInstance::Request::stayHidden)
                             return;
                         if (request == SingleInstance::Request::quickAdd && quickAdd)
                             quickAdd();
                         else
                             bringForward(window);
                     });

    QString error;
    if (!startModule(&window, &engine, &quickAdd, &error)) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
