// The application module's entry: what runs once the host has made the
// application object, the window and the QML engine, in the order the
// interface needs it — fonts and style, the window, the desktop (tray and
// notifications), the store, the controller, the theme, the root view, and
// after the first frame the update acknowledgement.

#include "app/app_controller.h"
#include "app/screen/card_dialogs_model.h"
#include "app/screen/composer_model.h"
#include "app/screen/home_screen_model.h"
#include "app/screen/korvanta_theme.h"
#include "app/screen/reminder_sections_model.h"
#include "app/screen/root_view.h"
#include "app/screen/settings_dialog_launcher.h"
#include "app/screen/update_banner_model.h"
#include "app/theme/korvanta_palette.h"
#include "desktop/asset_directory.h"
#include "desktop/desktop_bridge.h"
#include "desktop/launch_options.h"
#include "desktop/support_directory.h"
#include "desktop/ui_feedback.h"
#include "i18n/app_strings.h"
#include "platform/platform_file_system.h"
#include "platform/platform_services.h"
#include "store/reminder_database.h"
#include "store/store_error.h"
#include "update/installation_kind.h"
#include "update/installed_version.h"
#include "update/update_handoff.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <memory>

extern void qml_register_types_Korvanta();

namespace korvanta {
namespace {

Q_LOGGING_CATEGORY(moduleLog, "korvanta.module")

constexpr QSize windowSize{400, 760};
constexpr QSize minimumWindowSize{380, 560};
/// How long a start that shows its window holds the tray and the secrets
/// back at most: a window never drawn (closed at once, or on a desktop that
/// never exposes it) must not leave the program without its tray or sync.
constexpr std::chrono::milliseconds firstFrameWaitLimit{2'000};

/// A close request hides the window: the process, the tray and the
/// scheduler keep running until the tray's Quit.
class HideOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            if (auto *window = qobject_cast<QWindow *>(watched))
                window->hide();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

/// Everything the running interface owns, torn down in reverse order when
/// the application is about to quit.
class ModuleSession : public QObject
{
public:
    /// The host's maker of the window and its engine: the first call makes
    /// them, later ones return the same.
    using WindowMaker = void (*)(QQuickWindow **, QQmlEngine **);

    explicit ModuleSession(WindowMaker makeWindow)
        : _makeWindow(makeWindow), _launch(LaunchOptions::fromArguments(QCoreApplication::arguments()))
    {
        connect(qApp, &QCoreApplication::aboutToQuit, this, &ModuleSession::shutDown);
    }

    /// A later start's wish (see LaunchRequest).
    void activate(LaunchRequest request)
    {
        if (request == LaunchRequest::stayHidden || !_app || !_app->bridge())
            return;
        _app->bridge()->showMainWindow(request == LaunchRequest::quickAdd);
    }

    /// False, with the reason, when the interface cannot come up.
    bool start(QString *error)
    {
        prepareFonts();
        startDesktop();
        if (!openStore(error))
            return false;
        startController();
        // A start in the background is up once the tray, the scheduler and
        // the notifications are; the window, its engine and the interface
        // come with the first show.
        if (_launch.background) {
            afterStart();
            return true;
        }
        if (!makeWindow(error))
            return false;
        _window->show();
        if (_launch.quickAdd)
            activate(LaunchRequest::quickAdd);
        return true;
    }

private:
    void prepareFonts()
    {
        installFontSubstitutions();
        const QString iconFont = assetPath(QStringLiteral("fonts/MaterialIcons-Regular.ttf"));
        if (QFontDatabase::addApplicationFont(iconFont) < 0)
            qCWarning(moduleLog).noquote() << "Icon font could not be loaded:" << iconFont;
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    /// The window, its engine and the root view; for a start in the
    /// background this runs inside the first show, before the window maps.
    /// False, with the reason, when the root view cannot be made.
    bool makeWindow(QString *error)
    {
        if (_window)
            return true;
        _makeWindow(&_window, &_engine);
        _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        configureWindow();
        _screen->attachWindow(_window);
        // frameSwapped comes from the render thread, so a second frame may
        // already be queued when the first is handled.
        connect(_window, &QQuickWindow::frameSwapped, this, [this] {
            if (!std::exchange(_firstFrameSeen, true))
                afterFirstFrame();
        });
        return prepareRootView(error);
    }

    QWindow *windowOnDemand()
    {
        QString error;
        if (!makeWindow(&error))
            qCWarning(moduleLog).noquote() << "The interface could not be built:" << error;
        return _window;
    }

    void configureWindow()
    {
        _window->setTitle(QStringLiteral("Korvanta"));
        _window->resize(windowSize);
        _window->setMinimumSize(minimumWindowSize);
        if (QScreen *screen = _window->screen()) {
            QRect frame({}, windowSize);
            frame.moveCenter(screen->availableGeometry().center());
            _window->setPosition(frame.topLeft());
        }
        _window->installEventFilter(new HideOnClose(_window));
        // The window's own colour is what shows between its mapping and its
        // first frame: the palette's background, not black or another
        // palette's, and it follows every change of palette after that.
        const auto paint = [window = _window, theme = _theme.get()] {
            window->setColor(theme->background());
            setNativeBackground(window, theme->background());
        };
        paint();
        connect(_theme.get(), &KorvantaTheme::paletteChanged, _window, paint);
    }

    void startDesktop()
    {
        QString notificationState;
        try {
            notificationState = QDir(getSupportDirectory()).filePath(QStringLiteral("notifications.json"));
        } catch (const std::exception &) {
            // Without its folder the program cannot open its store either,
            // and says so there.
        }
        PlatformDesktopServices services =
            makePlatformDesktopServices(assetPath(QStringLiteral("logo-512.png")), notificationState);
        _sounds = std::move(services.sounds);
        _colorScheme = std::move(services.colorScheme);
        _shell = std::make_unique<DesktopShell>(DesktopShell::Services{
            .tray = std::move(services.tray),
            .notifications = std::move(services.notifications),
            .windows = std::move(services.windows),
            .colorScheme = _colorScheme,
            .logoPath = assetPath(QStringLiteral("logo-512.png")),
        });
        _shell->setMainWindow(makePlatformMainWindow([this] { return windowOnDemand(); }));
        // The first bridge sets the tray icon up; the controller's own
        // bridge later shares it. A start that shows its window puts the
        // icon and its menu up after the window's first frame: drawing the
        // logo and the menu's glyphs would only delay that frame.
        if (!_launch.background) {
            _shell->holdTray();
            QTimer::singleShot(firstFrameWaitLimit, this, &ModuleSession::afterFirstFrameOrLimit);
        }
        _startupBridge = std::make_unique<DesktopBridge>(*_shell);
    }

    bool openStore(QString *error)
    {
        QString path;
        try {
            path = QDir(getSupportDirectory()).filePath(QStringLiteral("korvanta.db"));
            // The program's own store: secrets an earlier release kept under
            // their names alone are its own.
            _database = ReminderDatabase::openFile(path, makePlatformCredentialStore(path));
            return true;
        } catch (const std::exception &failure) {
            *error = QString::fromUtf8(failure.what());
            showStoreError(path, *error);
            return false;
        }
    }

    /// The store is where every reminder lives: without it the program
    /// must not pretend to run. The user is told which file and why.
    static void showStoreError(const QString &path, const QString &reason)
    {
        const AppStrings strings = AppStrings::of(pickAppLang(QLocale::system().name()));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvanta"),
                        strings.pick(QStringLiteral("Не удалось открыть файл напоминаний."),
                                     QStringLiteral("Korvanta cannot open its reminders file."),
                                     QStringLiteral("Impossible d’ouvrir le fichier des rappels.")));
        box.setInformativeText(path.isEmpty() ? reason : path + QStringLiteral("\n\n") + reason);
        box.exec();
    }

    void startController()
    {
        _feedback = std::make_unique<UiFeedback>(UiFeedback::Options{
            .player = _sounds,
            .assetDirectory = assetDirectory(),
        });
        _app = std::make_unique<KorvantaAppState>(KorvantaAppState::Dependencies{
            .database = std::move(_database),
            .shell = _shell.get(),
            .feedback = _feedback.get(),
            .systemLocaleCode = QLocale::system().name(),
            .updateHost = UpdateHost::running(platformFileSystem()),
            .installation = runningInstallationKind(),
            .loginStart = makePlatformLoginStart(),
            .offerLoginStart = !isBuildFolder(QCoreApplication::applicationDirPath()),
            .secretsAfterFirstFrame = !_launch.background,
        });
        _app->initState();

        _theme = std::make_unique<KorvantaTheme>(nullptr);
        KorvantaTheme::setInstance(_theme.get());
        const auto followSettings = [this] {
            _theme->setVisualStyle(_app->visualStyleName());
            _theme->setBrightnessMode(_app->brightnessModeName());
        };
        followSettings();
        connect(_app.get(), &KorvantaAppState::settingsChanged, _theme.get(), followSettings);
        _theme->setSystemPrefersDark(_colorScheme && _colorScheme->prefersDark());
        if (_colorScheme) {
            QPointer<KorvantaTheme> theme = _theme.get();
            QPointer<KorvantaAppState> app = _app.get();
            std::shared_ptr<ColorSchemeSource> source = _colorScheme;
            _colorScheme->setOnChanged([theme, app, weak = std::weak_ptr(source)] {
                if (auto scheme = weak.lock(); scheme && theme)
                    theme->setSystemPrefersDark(scheme->prefersDark());
                // The tray menu's glyphs are drawn for the desktop's scheme:
                // the portal's first answer may come after the first menu.
                if (app)
                    app->_syncMenuBar();
            });
        }
        _theme->settle();

        _screen = std::make_unique<HomeScreenModel>(_app.get(), systemClock());
        _composer = std::make_unique<ComposerModel>(_app.get(), _screen.get(), _feedback.get(), systemClock());
        _sections = std::make_unique<ReminderSectionsModel>(_app.get(), _screen.get(), _feedback.get(), systemClock());
        connect(_composer.get(), &ComposerModel::freshIdsChanged, _sections.get(),
                [this] { _sections->setFreshIds(_composer->freshIds()); });
        _updateBanner = std::make_unique<UpdateBannerModel>(_app.get());
        _settingsDialogs = std::make_unique<SettingsDialogLauncher>(_app.get(), _feedback.get(), systemClock());
        _cardDialogs = std::make_unique<CardDialogsModel>(_app.get(), _screen.get(), _feedback.get(), _sections.get(),
                                                          systemClock());
    }

    /// The root view's tree is made now for a window that shows at once;
    /// a start in the background makes it when the window first shows.
    bool prepareRootView(QString *error)
    {
        volatile auto registration = &qml_register_types_Korvanta;
        Q_UNUSED(registration);
        _rootView = std::make_unique<RootView>(
            _window, _engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvanta/KorvantaApp.qml")),
            QVariantMap{
                {QStringLiteral("app"), QVariant::fromValue(_app.get())},
                {QStringLiteral("screen"), QVariant::fromValue(_screen.get())},
                {QStringLiteral("composer"), QVariant::fromValue(_composer.get())},
                {QStringLiteral("sections"), QVariant::fromValue(_sections.get())},
                {QStringLiteral("updateBanner"), QVariant::fromValue(_updateBanner.get())},
                {QStringLiteral("cardDialogs"), QVariant::fromValue(_cardDialogs.get())},
                {QStringLiteral("settingsDialogs"), QVariant::fromValue(_settingsDialogs.get())},
                {QStringLiteral("feedback"), QVariant::fromValue(_feedback.get())},
                {QStringLiteral("assetsUrl"), QUrl::fromLocalFile(assetDirectory() + u'/')},
            },
            RootView::Options{.afterRelease = releaseWindowCodePages});
        return _rootView->build(error);
    }

    /// What a start that shows its window holds back until its first frame
    /// (or `firstFrameWaitLimit`): the tray and the secrets.
    void afterFirstFrameOrLimit()
    {
        if (_shell->releaseTray() && _app)
            _app->_syncMenuBar();
        if (!_app)
            return;
        try {
            _app->readSecrets();
        } catch (const std::exception &failure) {
            // The settings dialog and every settings change try again.
            qCWarning(moduleLog).noquote() << "The secrets could not be read:" << failure.what();
        }
    }

    void afterFirstFrame()
    {
        _screen->markReady();
        _composer->markReady();
        _app->afterFirstFrame();
        afterFirstFrameOrLimit();
        if (!_launch.background)
            afterStart();
    }

    /// The program is up: a new version confirms itself to the updater that
    /// started it, and what an interrupted update left is cleared.
    void afterStart()
    {
        const UpdateHost host = UpdateHost::running(platformFileSystem());
        try {
            acknowledgeWindowsUpdate(parseInstalledVersion(runningVersionText()).build, host);
        } catch (const std::exception &failure) {
            qCWarning(moduleLog).noquote() << "Update acknowledgement failed:" << failure.what();
        }
        // Only the one running program of an installation gets here (the
        // host lets a second start hand over and leave), so clearing what an
        // interrupted update left behind cannot race another copy.
        recoverInterruptedUpdates(host);
    }

    void shutDown()
    {
        // The view goes first so that no binding reads a controller that is
        // being torn down.
        _rootView.reset();
        _settingsDialogs.reset();
        _updateBanner.reset();
        if (_app)
            _app->dispose();
        _cardDialogs.reset();
        _sections.reset();
        _composer.reset();
        _screen.reset();
        KorvantaTheme::setInstance(nullptr);
        _app.reset();
        _feedback.reset();
        _startupBridge.reset();
        _shell.reset();
        _colorScheme.reset();
        _sounds.reset();
    }

    WindowMaker _makeWindow;
    QQuickWindow *_window = nullptr;
    QQmlEngine *_engine = nullptr;
    LaunchOptions _launch;
    bool _firstFrameSeen = false;
    std::shared_ptr<SoundPlayer> _sounds;
    std::shared_ptr<ColorSchemeSource> _colorScheme;
    std::unique_ptr<DesktopShell> _shell;
    std::unique_ptr<DesktopBridge> _startupBridge;
    std::unique_ptr<ReminderDatabase> _database;
    std::unique_ptr<UiFeedback> _feedback;
    std::unique_ptr<KorvantaAppState> _app;
    std::unique_ptr<KorvantaTheme> _theme;
    std::unique_ptr<HomeScreenModel> _screen;
    std::unique_ptr<ComposerModel> _composer;
    std::unique_ptr<ReminderSectionsModel> _sections;
    std::unique_ptr<UpdateBannerModel> _updateBanner;
    std::unique_ptr<CardDialogsModel> _cardDialogs;
    std::unique_ptr<SettingsDialogLauncher> _settingsDialogs;
    std::unique_ptr<RootView> _rootView;
};

/// The session the host's later calls reach; it lives until the
/// application object goes.
QPointer<ModuleSession> runningSession;

} // namespace
} // namespace korvanta

/// The host calls this once with its maker of the window and the QML
/// engine, which the module calls when the window is first needed (at once,
/// unless the program starts in the background). False, with the reason in
/// `error`, when the interface cannot come up; the host then ends with
/// status 1.
extern "C" Q_DECL_EXPORT bool korvanta_module_start(korvanta::ModuleSession::WindowMaker makeWindow, QString *error)
{
    auto *session = new korvanta::ModuleSession(makeWindow);
    try {
        if (session->start(error)) {
            session->setParent(qApp);
            korvanta::runningSession = session;
            return true;
        }
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
    }
    delete session;
    return false;
}

/// The host calls this when a later start asks something of this program:
/// a LaunchRequest's number.
extern "C" Q_DECL_EXPORT void korvanta_module_activate(int request)
{
    if (korvanta::runningSession)
        korvanta::runningSession->activate(static_cast<korvanta::LaunchRequest>(request));
}
