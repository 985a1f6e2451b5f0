// Time from a request to open the settings dialog to the first frame that
// shows it, beside an empty Qt Quick Controls Dialog opened the same way in
// the same window: both are asked for from C++, and the clock stops at the
// window's next frameSwapped. Openings alternate and the medians are
// reported; each dialog is closed and its frame drawn before the next.
//
//   settings_dialog_bench [--runs N]
//   settings_dialog_bench --render DIR   pictures of the dialog in every
//                                        language, light and dark, top and
//                                        bottom of its body, narrow and wide

#include "app/app_controller.h"
#include "app/screen/korvanta_theme.h"
#include "app/screen/settings_dialog_launcher.h"
#include "app/theme/korvanta_palette.h"
#include "desktop/desktop_bridge.h"
#include "update/installed_version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// Builds the real application state over a throwaway database, loads a small host scene into one
// window, then either saves pictures or runs the timing loop. The settings dialog is driven
// through the launcher, which the scene receives as an initial property; the empty one is driven
// by invoking the scene's own functions. One clock, started before the first frame, serves all the
// measurements, so a reading taken at the request is subtracted from the one taken at the swap.
// Both modes end by disposing the state, which closes the database while its temporary directory
// still exists.
extern void qml_register_types_Korvanta();

using namespace korvanta;

namespace {

const char *hostQml = R"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Korvanta

Item {
    id: root
    required property SettingsDialogLauncher launcher
    function openEmpty(): void { empty.open() }
    function closeEmpty(): void { empty.close() }
    anchors.fill: parent
    Rectangle { anchors.fill: parent; color: Theme.background }
    Text { x: 20; y: 20; text: "Korvanta"; color: Theme.textPrimary; font.pixelSize: 16 }
    SettingsDialogHost { anchors.fill: parent; launcher: root.launcher }
    Dialog {
        id: empty
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: 300
        height: 200
        modal: true
        dim: true
        title: "Empty"
    }
}
)";

/// Spins the event loop until the window has swapped a frame.
double waitForFrame(QQuickWindow &window, const QElapsedTimer &clock)
{
    bool swapped = false;
    double at = 0;
    // The direct connection reads the clock while the signal is being emitted; a queued one would
    // add the wait for the event loop to the figure. Only the first swap sets the time.
    auto connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (!swapped) {
                swapped = true;
                at = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            }
        },
        Qt::DirectConnection);
    // Asks for a frame even when nothing in the scene has changed, so there is a swap to wait for.
    window.update();
    QElapsedTimer guard;
    guard.start();
    // Gives up after five seconds, so a window that never draws cannot hang the run; the returned
    // time is then still 0.
    while (!swapped && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The handler refers to locals of this function, so it must be gone before they are.
    QObject::disconnect(connection);
    return at;
}

// Keeps the event loop running for the given time instead of sleeping, so transitions and deferred
// work can finish between measurements.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Sorts its own copy, so the caller's samples keep their order. With 30 samples it averages those
// at sorted positions 14 and 15; with 31 it takes position 15. No samples give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Searches depth first through visual children, not QObject children, because a popup's items hang
// under the window's overlay in the visual tree. The first match wins, and a null item gives null.
QQuickItem *findByName(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findByName(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(builtVersionText());
    int runs = 30;
    QString renderDir;
    // Stops one short of the last argument so that a value always follows the flag; a flag given
    // last is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        // Text that is not a number reads as 0 and becomes one run, so the minimum and maximum at
        // the end have a sample to point at.
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, atoi(argv[i + 1]));
        if (qstrcmp(argv[i], "--render") == 0)
            renderDir = QString::fromLocal8Bit(argv[i + 1]);
    }

    installFontSubstitutions();
    const QString iconFont = QStringLiteral(KORVANTA_SOURCE_DIR "/assets/fonts/MaterialIcons-Regular.ttf");
    QFontDatabase::addApplicationFont(iconFont);
    // The style has to be chosen before any Controls QML is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // Declared before the state, so the directory is removed only after the database in it has
    // been closed.
    QTemporaryDir dir;
    DesktopShell shell({.exitProcess = [](int) {}});
    KorvantaAppState::Timing timing;
    // The same period drives the scheduler and the poll for outside changes, so an hour keeps the
    // repeats of both out of the measurements.
    timing.schedulerTick = std::chrono::hours(1);
    timing.firstUpdateCheckDelay = std::chrono::hours(1);
    // Nothing listens here: checks and syncs started by hand fail fast.
    KorvantaAppState app(
        {.database = ReminderDatabase::openFile(dir.filePath(QStringLiteral("k.db")),
                                                std::make_shared<InMemoryCredentialStore>()),
         .shell = &shell,
         .systemLocaleCode = QStringLiteral("en_US"),
         .updateEndpoint = UpdateEndpoint::make(QStringLiteral("http://127.0.0.1:9"), QString(43, u'A') + u'='),
         .timing = timing});
    // Creates the sync service that updateSettings calls into, so it must run before the picture
    // loop changes the language.
    app.initState();
    KorvantaTheme theme(nullptr);
    KorvantaTheme::setInstance(&theme);
    theme.setBrightnessMode(QStringLiteral("light"));
    theme.settle();
    SettingsDialogLauncher launcher(&app, nullptr);

    // Holds a reference to the registration function without calling it, so the linker cannot drop
    // the module's types from a static library as unused.
    volatile auto registration = &qml_register_types_Korvanta;
    Q_UNUSED(registration);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.setGeometry(10, 10, 400, 760);
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl(QStringLiteral("qrc:/bench/Host.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // The pointer owns the scene, since setting a parent item below gives it only a visual parent.
    // It is declared after the engine and the window, so the scene is destroyed before both.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("launcher"), QVariant::fromValue(&launcher)}})));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    window.show();
    QElapsedTimer clock;
    clock.start();
    // Draws the first frame and lets the window come to rest, so start-up work does not fall into
    // the first sample.
    waitForFrame(window, clock);
    settle(300);

    if (!renderDir.isEmpty()) {
        QDir().mkpath(renderDir);
        // An offered update, so the pictures show the update row.
        UpdateInfo offered;
        offered.package.version = QStringLiteral("1.5.0");
        offered.package.build = 2100;
        offered.notes = QStringLiteral("Faster sync and a new settings dialog.");
        app.setAvailableUpdate(offered);
        struct Size
        {
            const char *name;
            int width, height;
        };
        // Two sizes, three languages and two modes make 12 openings, each with a top picture and
        // up to three scrolled ones.
        for (const Size size : {Size{"narrow", 400, 760}, Size{"wide", 720, 820}}) {
            window.resize(size.width, size.height);
            for (const char *lang : {"ru", "en", "fr"}) {
                app.updateSettings(app.settings().copyWith({.lang = enumFromName<AppLang>(QString::fromLatin1(lang))}));
                for (const char *mode : {"light", "dark"}) {
                    theme.setBrightnessMode(QString::fromLatin1(mode));
                    theme.settle();
                    launcher.openDialog(false);
                    settle(500);
                    const QString base = QStringLiteral("%1/settings-%2-%3-%4")
                                             .arg(renderDir, QString::fromLatin1(size.name), QString::fromLatin1(lang),
                                                  QString::fromLatin1(mode));
                    window.grabWindow().save(base + QStringLiteral("-top.png"));
                    QQuickItem *body = findByName(window.contentItem(), QStringLiteral("settingsBody"));
                    if (body) {
                        // The distance the body can scroll. With content 1000 high in a view of
                        // 700 it is 300, and the steps stop at 100, 200 and 300. Content that fits
                        // gives a negative distance, which is clamped to 0.
                        const qreal full = body->property("contentHeight").toReal() - body->height();
                        for (int step = 1; step <= 3; ++step) {
                            body->setProperty("contentY", std::max<qreal>(0, full * step / 3));
                            settle(150);
                            window.grabWindow().save(base + QStringLiteral("-%1.png").arg(step));
                        }
                    }
                    launcher.closeDialog();
                    settle(300);
                }
            }
        }
        std::printf("pictures in %s\n", qPrintable(renderDir));
        app.dispose();
        return 0;
    }

    std::vector<double> settings, empty;
    for (int i = 0; i < runs; ++i) {
        // Read before the request, so the work done inside the open call counts too. A start at
        // 2000 ms and a swap at 2016.4 ms give a sample of 16.4.
        qint64 start = clock.nsecsElapsed();
        launcher.openDialog(false);
        settings.push_back(waitForFrame(window, clock) - static_cast<double>(start) / 1e6);
        // Lets the opening finish before the close, and the close below is drawn and settled too,
        // so neither dialog's leftovers slow the other's sample.
        settle(250);
        launcher.closeDialog();
        waitForFrame(window, clock);
        settle(100);

        start = clock.nsecsElapsed();
        // The scene lives on this thread, so the call runs at once and the dialog is already
        // opening when the wait begins.
        QMetaObject::invokeMethod(root.get(), "openEmpty");
        empty.push_back(waitForFrame(window, clock) - static_cast<double>(start) / 1e6);
        settle(250);
        QMetaObject::invokeMethod(root.get(), "closeEmpty");
        waitForFrame(window, clock);
        settle(100);
    }
    // The floor under the divisor keeps the ratio finite if the empty dialog's median is 0.
    std::printf("open request to first frame, median of %d (ms): settings dialog %.2f, empty Dialog %.2f, ratio %.2f\n",
                runs, median(settings), median(empty), median(settings) / std::max(0.001, median(empty)));
    std::printf("settings dialog min %.2f max %.2f; empty Dialog min %.2f max %.2f\n",
                *std::min_element(settings.begin(), settings.end()),
                *std::max_element(settings.begin(), settings.end()), *std::min_element(empty.begin(), empty.end()),
                *std::max_element(empty.begin(), empty.end()));
    app.dispose();
    return 0;
}
