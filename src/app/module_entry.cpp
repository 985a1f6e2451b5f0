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
#include "app/screen/settings_dialog_launcher.h"
#include "app/screen/update_banner_model.h"
#include "app/theme/korvanta_palette.h"
#include "desktop/asset_directory.h"
#include "desktop/desktop_bridge.h"
#include "desktop/support_directory.h"
#include "desktop/ui_feedback.h"
#include "i18n/app_strings.h"
#include "platform/linux/linux_desktop_services.h"
#include "platform/linux/qt_window_service.h"
#include "platform/linux/secret_service_credential_store.h"
#include "platform/platform_file_system.h"
#include "store/reminder_database.h"
#include "store/store_error.h"
#include "update/installed_version.h"
#include "update/update_handoff.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>

#include <memory>

extern void qml_register_types_Korvanta();

namespace korvanta {
namespace {

Q_LOGGING_CATEGORY(moduleLog, "korvanta.module")

constexpr QSize windowSize{400, 760};
constexpr QSize minimumWindowSize{380, 560};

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
    ModuleSession(QQuickWindow *window, QQmlEngine *engine) : _window(window), _engine(engine)
    {
        connect(qApp, &QCoreApplication::aboutToQuit, this, &ModuleSession::shutDown);
    }

    /// False, with the reason, when the interface cannot come up.
    bool start(QString *error)
    {
        prepareFonts();
        configureWindow();
        startDesktop();
        if (!openStore(error))
            return false;
        startController();
        if (!buildRootView(error))
            return false;
        showAfterBuild();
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
        _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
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
        LinuxDesktopServices services = makeLinuxDesktopServices(assetPath(QStringLiteral("logo-512.png")),
                                                                 QStringLiteral("korvanta"), notificationState);
        _sounds = std::move(services.sounds);
        _colorScheme = std::move(services.colorScheme);
        _shell = std::make_unique<DesktopShell>(DesktopShell::Services{
            .tray = std::move(services.tray),
            .notifications = std::move(services.notifications),
            .windows = std::move(services.windows),
            .colorScheme = _colorScheme,
            .logoPath = assetPath(QStringLiteral("logo-512.png")),
        });
        _shell->setMainWindow(std::make_shared<QtAppWindow>(_window));
        // The first bridge sets the tray icon up; the controller's own
        // bridge later shares it.
        _startupBridge = std::make_unique<DesktopBridge>(*_shell);
    }

    bool openStore(QString *error)
    {
        QString path;
        try {
            path = QDir(getSupportDirectory()).filePath(QStringLiteral("korvanta.db"));
            _database = ReminderDatabase::openFile(path, std::make_shared<SecretServiceCredentialStore>());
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
            std::shared_ptr<ColorSchemeSource> source = _colorScheme;
            _colorScheme->setOnChanged([theme, weak = std::weak_ptr(source)] {
                if (auto scheme = weak.lock(); scheme && theme)
                    theme->setSystemPrefersDark(scheme->prefersDark());
            });
        }
        _theme->settle();
        // The window's own colour is what shows between its mapping and its
        // first frame: the palette's background, not black or another
        // palette's, and it follows every change of palette after that.
        _window->setColor(_theme->background());
        connect(_theme.get(), &KorvantaTheme::paletteChanged, _window,
                [window = _window, theme = _theme.get()] { window->setColor(theme->background()); });

        _screen = std::make_unique<HomeScreenModel>(_app.get(), systemClock());
        _screen->attachWindow(_window);
        _composer = std::make_unique<ComposerModel>(_app.get(), _screen.get(), _feedback.get(), systemClock());
        _sections = std::make_unique<ReminderSectionsModel>(_app.get(), _screen.get(), _feedback.get(), systemClock());
        connect(_composer.get(), &ComposerModel::freshIdsChanged, _sections.get(),
                [this] { _sections->setFreshIds(_composer->freshIds()); });
        _updateBanner = std::make_unique<UpdateBannerModel>(_app.get());
        _settingsDialogs = std::make_unique<SettingsDialogLauncher>(_app.get(), _feedback.get(), systemClock());
        _cardDialogs = std::make_unique<CardDialogsModel>(_app.get(), _screen.get(), _feedback.get(), _sections.get(),
                                                          systemClock());
    }

    bool buildRootView(QString *error)
    {
        volatile auto registration = &qml_register_types_Korvanta;
        Q_UNUSED(registration);
        QQmlComponent component(_engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvanta/KorvantaApp.qml")));
        // Creating from a component that failed to load crashes inside Qt.
        if (!component.isReady()) {
            *error = component.errorString().trimmed();
            return false;
        }
        QObject *root = component.createWithInitialProperties({
            {QStringLiteral("app"), QVariant::fromValue(_app.get())},
            {QStringLiteral("screen"), QVariant::fromValue(_screen.get())},
            {QStringLiteral("composer"), QVariant::fromValue(_composer.get())},
            {QStringLiteral("sections"), QVariant::fromValue(_sections.get())},
            {QStringLiteral("updateBanner"), QVariant::fromValue(_updateBanner.get())},
            {QStringLiteral("cardDialogs"), QVariant::fromValue(_cardDialogs.get())},
            {QStringLiteral("settingsDialogs"), QVariant::fromValue(_settingsDialogs.get())},
            {QStringLiteral("feedback"), QVariant::fromValue(_feedback.get())},
            {QStringLiteral("assetsUrl"), QUrl::fromLocalFile(assetDirectory() + u'/')},
        });
        _root.reset(qobject_cast<QQuickItem *>(root));
        if (!_root) {
            delete root;
            *error = component.errorString().trimmed();
            if (error->isEmpty())
                *error = QStringLiteral("the root view is not an item");
            return false;
        }
        _root->setParentItem(_window->contentItem());
        return true;
    }

    void showAfterBuild()
    {
        // frameSwapped comes from the render thread, so a second frame may
        // already be queued when the first is handled.
        connect(_window, &QQuickWindow::frameSwapped, this, [this] {
            if (!std::exchange(_firstFrameSeen, true))
                afterFirstFrame();
        });
        _window->show();
    }

    void afterFirstFrame()
    {
        _screen->markReady();
        _composer->markReady();
        _app->afterFirstFrame();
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
        _root.reset();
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

    QQuickWindow *_window;
    QQmlEngine *_engine;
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
    std::unique_ptr<QQuickItem> _root;
};

} // namespace
} // namespace korvanta

/// The host calls this once, with its window (not yet shown) and engine.
/// False, with the reason in `error`, when the interface cannot come up;
/// the host then ends with status 1.
extern "C" Q_DECL_EXPORT bool korvanta_module_main(QQuickWindow *window, QQmlEngine *engine, QString *error)
{
    auto *session = new korvanta::ModuleSession(window, engine);
    try {
        if (session->start(error)) {
            session->setParent(qApp);
            return true;
        }
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
    }
    delete session;
    return false;
}
