// The settings dialog's model over a real store and controller: every change
// stored at once (text fields after a pause, or on close), the sync key's
// generation and its confirmation, Sync now against a loopback sync server,
// Check now against a loopback update server with a signed manifest, texts
// per language, and results that arrive after the dialog closed.
#include "app/screen/settings_dialog_model.h"

#include "../../core/sync/sync_server_fixture.h"
#include "app/app_controller.h"
#include "app/screen/korvanta_theme.h"
#include "app/screen/settings_dialog_launcher.h"
#ifndef Q_OS_WIN
#include "platform/linux/xdg_autostart.h"
#endif
#include "running_controller.h"
#include "store/store_error.h"
#include "support/loopback_http_server.h"
#include "update/update_exception.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <sodium.h>

extern void qml_register_types_Korvanta();

using namespace korvanta;
using namespace korvanta::testing;
using namespace std::chrono_literals;

namespace {

// 15 December 2026, 08:00 UTC; the test programs run in UTC.
const qint64 startOfTest = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
const QString linkedKey = QStringLiteral("kvt_abcdefghijklmnop");

/// A release server on loopback that signs what it serves with a key made
/// for the test.
class SignedUpdates
{
public:
    SignedUpdates()
    {
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
        server.setRoute("/api/updates/linux", HttpResponse{.status = 404});
    }

    UpdateEndpoint endpoint() const
    {
        return UpdateEndpoint::make(server.baseUrl(), QString::fromLatin1(publicKey.toBase64()),
                                    QStringLiteral("linux"));
    }

    /// Offers `version`/`build` with English notes, answering after `delay`.
    void offer(const QString &version, qint64 build, const QString &notes = {}, std::chrono::milliseconds delay = 0ms)
    {
        const QString sha = QString(64, u'a');
        QJsonObject manifest{{"schema", 1},
                             {"platform", "linux"},
                             {"version", version},
                             {"build", build},
                             {"size", 1024},
                             {"sha256", sha},
                             {"url", endpoint().downloadUrl(sha)}};
        if (!notes.isEmpty())
            manifest.insert("notes", QJsonObject{{"en", notes}});
        const QByteArray payload = QJsonDocument(manifest).toJson(QJsonDocument::Compact);
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(payload.constData()),
                             static_cast<unsigned long long>(payload.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        server.setRoute("/api/updates/linux",
                        HttpResponse{.body = "{\"payload\":\"" + payload.toBase64() + "\",\"signature\":\""
                                             + signature.toBase64() + "\"}",
                                     .headerDelay = delay});
    }

    void fail(std::chrono::milliseconds delay = 0ms)
    {
        server.setRoute("/api/updates/linux", HttpResponse{.status = 500, .headerDelay = delay});
    }

    int checks() const { return server.hits("/api/updates/linux"); }

    LoopbackHttpServer server;
    QByteArray publicKey, secretKey;
};

UpdateInfo someUpdate(const QString &notes)
{
    UpdateInfo info;
    info.package.version = QStringLiteral("1.4.4");
    info.package.build = 2011;
    info.installedVersion = QStringLiteral("1.4.3+2010");
    info.notes = notes;
    return info;
}

/// The settings dialog drawn for `model` in a window of its own, open.
struct DrawnDialog
{
    explicit DrawnDialog(SettingsDialogModel *model)
    {
        volatile auto registration = &qml_register_types_Korvanta;
        Q_UNUSED(registration);
        KorvantaTheme::setInstance(&theme);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(600, 800);
        window.show();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Korvanta\n"
                          "Item {\n  id: host\n  required property SettingsDialogModel dialogModel\n"
                          "  width: 600; height: 800\n"
                          "  property SettingsDialog dialog: SettingsDialog { model: host.dialogModel }\n}",
                          QUrl());
        host.reset(
            component.createWithInitialProperties({{QStringLiteral("dialogModel"), QVariant::fromValue(model)}}));
        if (!host) {
            error = component.errorString();
            return;
        }
        qobject_cast<QQuickItem *>(host.get())->setParentItem(window.contentItem());
        auto *dialog = host->property("dialog").value<QObject *>();
        dialog->setProperty("parent", QVariant::fromValue(window.contentItem()));
        QMetaObject::invokeMethod(dialog, "open");
        content = dialog->property("contentItem").value<QQuickItem *>();
    }
    ~DrawnDialog()
    {
        host.reset();
        KorvantaTheme::setInstance(nullptr);
    }

    /// What QML sees of `objectName` inside the dialog.
    QQuickItem *item(const char *objectName) const
    {
        return content ? content->findChild<QQuickItem *>(QLatin1String(objectName)) : nullptr;
    }

    KorvantaTheme theme{nullptr};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> host;
    QQuickItem *content = nullptr;
    QString error;
};

class SettingsDialog : public RunningControllerTest
{
protected:
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        time.now = startOfTest;
        ASSERT_TRUE(writeSoundAssets(assets, {"complete"}));
    }

    void TearDown() override
    {
        model.reset();
        stopController();
    }

    void start(const std::function<void(AppSettings &)> &prepare = {})
    {
        startController(feedback, [&](ReminderDatabase &db) {
            AppSettings settings = db.getSettings(AppLang::en);
            settings.lang = AppLang::en;
            if (prepare)
                prepare(settings);
            db.saveSettings(settings);
        });
    }

    /// The dialog as the controller opens it, with Check now going to the
    /// test's update server.
    SettingsDialogParameters parameters(bool checkOnOpen = false)
    {
        SettingsDialogParameters p =
            SettingsDialogParameters::fromController(app.get(), &feedback, checkOnOpen, time.clock());
        p.updateService = &updateService;
        p.readInstalledVersion = [this] { return updateService.installedVersion(); };
        return p;
    }

    void open(bool checkOnOpen = false) { model = std::make_unique<SettingsDialogModel>(parameters(checkOnOpen)); }

    /// What the store holds now, as the next start would read it.
    AppSettings stored() { return app->database().getSettings(AppLang::ru); }

    QTemporaryDir assets;
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    UiFeedback feedback{{.player = player,
                         .assetDirectory = assets.path(),
                         .extractDirectory = assets.filePath(QStringLiteral("sfx"))}};
    SignedUpdates updates;
    UpdateService updateService{updates.endpoint(), [] { return QStringLiteral("1.4.3+2010"); },
                                UpdateCheckLimits{.firstByteTimeout = 3s, .pieceTimeout = 3s}};
    std::unique_ptr<SettingsDialogModel> model;
};

} // namespace

TEST_F(SettingsDialog, EveryControlStoresAtOnceAndForeignValuesAreIgnored)
{
    struct Case
    {
        const char *name;
        std::function<void(SettingsDialogModel &)> change;
        std::function<bool(const AppSettings &)> storedAsAsked;
    };
    const Case cases[] = {
        {"language", [](auto &m) { m.setLang("fr"); }, [](auto &s) { return s.lang == AppLang::fr; }},
        {"brightness", [](auto &m) { m.setBrightnessMode("dark"); },
         [](auto &s) { return s.brightnessMode == AppBrightnessMode::dark; }},
        {"style", [](auto &m) { m.setVisualStyle("cyberMono"); },
         [](auto &s) { return s.visualStyle == AppVisualStyle::cyberMono; }},
        {"morning", [](auto &m) { m.setMorningHour(11); }, [](auto &s) { return s.defaultMorningHour == 11; }},
        {"evening", [](auto &m) { m.setEveningHour(22); }, [](auto &s) { return s.eveningHour == 22; }},
        {"no time", [](auto &m) { m.setNoTimeMinutes(60); }, [](auto &s) { return s.defaultNoTimeMinutes == 60; }},
        {"nags", [](auto &m) { m.setPersistentNags(false); }, [](auto &s) { return !s.persistentNags; }},
        {"sound", [](auto &m) { m.setSoundEnabled(false); }, [](auto &s) { return !s.soundEnabled; }},
        {"ui sounds", [](auto &m) { m.setUiSoundsEnabled(false); }, [](auto &s) { return !s.uiSoundsEnabled; }},
        {"auto check", [](auto &m) { m.setAutoCheckUpdates(false); }, [](auto &s) { return !s.autoCheckUpdates; }},
    };
    const Case foreign[] = {
        {"unknown language", [](auto &m) { m.setLang("de"); }, {}},
        {"morning outside the choices", [](auto &m) { m.setMorningHour(5); }, {}},
        {"evening outside the choices", [](auto &m) { m.setEveningHour(23); }, {}},
        {"minutes outside the choices", [](auto &m) { m.setNoTimeMinutes(7); }, {}},
        {"unknown style", [](auto &m) { m.setVisualStyle("neon"); }, {}},
    };
    start();
    for (const Case &c : cases) {
        open();
        const AppSettings before = stored();
        c.change(*model);
        const AppSettings after = stored();
        EXPECT_TRUE(c.storedAsAsked(after)) << c.name;
        EXPECT_EQ(after.copyWith({}), app->settings()) << c.name << ": the controller applied what was stored";
        EXPECT_NE(after, before) << c.name;
        model.reset();
    }
    open();
    for (const Case &c : foreign) {
        const AppSettings before = stored();
        QSignalSpy changed(model.get(), &SettingsDialogModel::valuesChanged);
        c.change(*model);
        EXPECT_EQ(stored(), before) << c.name;
        EXPECT_EQ(changed.count(), 0) << c.name;
    }
}

TEST_F(SettingsDialog, TextFieldsStoreAPauseAfterTheLastEditOrAtOnceOnClose)
{
    start();
    open();
    const QString url = stored().syncServerUrl;

    model->setSyncUrl(QStringLiteral("https://a.example"));
    QTest::qWait(200);
    model->setSyncUrl(QStringLiteral("https://ab.example "));
    QTest::qWait(250);
    EXPECT_EQ(stored().syncServerUrl, url) << "still typing: 250 ms after the last edit";
    QTest::qWait(200);
    EXPECT_EQ(stored().syncServerUrl, QStringLiteral("https://ab.example")) << "stored trimmed after the pause";

    model->setSyncKey(QStringLiteral("  kvt_typed_key_value  "));
    model->close();
    EXPECT_EQ(stored().syncKey, QStringLiteral("kvt_typed_key_value")) << "closing stores at once, trimmed";
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("kvt_typed_key_value")) << "the key never reaches the database file";

    // After the close an edit stores nothing.
    model->setSyncUrl(QStringLiteral("https://late.example"));
    QTest::qWait(450);
    EXPECT_EQ(stored().syncServerUrl, QStringLiteral("https://ab.example"));
}

TEST_F(SettingsDialog, AClearedUrlStoresTheDefaultAddress)
{
    for (const QString &cleared : {QString(), QStringLiteral("   ")}) {
        start([](AppSettings &s) { s.syncServerUrl = QStringLiteral("https://mine.example"); });
        open();
        model->setSyncUrl(cleared);
        model->close();
        EXPECT_EQ(stored().syncServerUrl, AppSettings::defaultSyncServerUrl());
        model.reset();
        stopController();
    }
}

TEST_F(SettingsDialog, ANewKeyComesWithoutAskingOnlyWhenTheFieldIsBlank)
{
    start([](AppSettings &s) { s.syncKey = linkedKey; });
    open();

    // An existing key: Generate asks, and Cancel changes nothing.
    model->generatePressed();
    EXPECT_TRUE(model->confirmingGenerate());
    model->cancelGenerate();
    EXPECT_FALSE(model->confirmingGenerate());
    EXPECT_EQ(model->syncKey(), linkedKey);
    EXPECT_FALSE(model->syncEnabled());
    EXPECT_EQ(stored().syncKey, linkedKey);
    EXPECT_FALSE(stored().syncEnabled);

    // Generate confirmed: a fresh key, sync on, the copied mark gone, stored.
    model->copyKey();
    ASSERT_TRUE(model->keyCopied());
    model->generatePressed();
    model->confirmGenerate();
    EXPECT_NE(model->syncKey(), linkedKey);
    EXPECT_TRUE(model->syncKey().startsWith(QStringLiteral("kvt_")));
    EXPECT_TRUE(model->syncEnabled());
    EXPECT_FALSE(model->keyCopied());
    EXPECT_EQ(stored().syncKey, model->syncKey());
    EXPECT_TRUE(stored().syncEnabled);

    // A blank field (white space only): no question, in both ways in.
    for (const auto &press :
         std::vector<std::function<void()>>{[&] { model->generatePressed(); }, [&] { model->setSyncEnabled(true); }}) {
        model->setSyncEnabled(false);
        model->setSyncKey(QStringLiteral("   "));
        press();
        EXPECT_FALSE(model->confirmingGenerate());
        EXPECT_EQ(model->syncKey().size(), 20);
        EXPECT_TRUE(model->syncEnabled());
        EXPECT_EQ(stored().syncKey, model->syncKey());
    }
}

TEST_F(SettingsDialog, CopyPutsTheTrimmedKeyOnTheClipboardAndNothingForABlankKey)
{
    start();
    open();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    model->setSyncKey(QStringLiteral("  "));
    model->copyKey();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(model->keyCopied());

    model->setSyncKey(QStringLiteral(" ") + linkedKey + QStringLiteral("\t"));
    model->copyKey();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), linkedKey);
    EXPECT_TRUE(model->keyCopied());
}

TEST_F(SettingsDialog, SyncNowNeedsTwentyCharactersAfterTrimming)
{
    struct Case
    {
        QString key;
        bool enabled;
    };
    start();
    open();
    for (const Case &c : {Case{QString(19, u'k'), false}, Case{QStringLiteral("  ") + QString(19, u'k') + "  ", false},
                          Case{QString(20, u'k'), true}, Case{QStringLiteral(" ") + QString(20, u'k'), true}}) {
        model->setSyncKey(c.key);
        EXPECT_EQ(model->canSyncNow(), c.enabled) << c.key.toStdString();
    }
}

TEST_F(SettingsDialog, SyncStatusFollowsTheOpeningSnapshot)
{
    const QDateTime at = QDateTime(QDate(2026, 12, 15), QTime(7, 5), Qt::UTC);
    struct Case
    {
        SyncSnapshot snapshot;
        QString text;
        QString icon;
        bool errorColour;
    };
    const Case cases[] = {
        {SyncSnapshot::disabled(), QStringLiteral("Sync disabled"), QStringLiteral("none"), false},
        {{SyncPhase::syncing, at, std::nullopt}, QStringLiteral("Syncing…"), QStringLiteral("none"), false},
        {{SyncPhase::synced, at, std::nullopt}, QStringLiteral("Synced at 07:05"), QStringLiteral("check"), false},
        {{SyncPhase::synced, std::nullopt, std::nullopt},
         QStringLiteral("Synced at 08:00"),
         QStringLiteral("check"),
         false},
        {{SyncPhase::error, at, QStringLiteral("unlinked")},
         QStringLiteral("The key is not linked to Telegram. Open the bot and send /sync <key>."),
         QStringLiteral("error"),
         true},
        {{SyncPhase::error, at, QStringLiteral("HTTP 502")},
         QStringLiteral("Sync error: HTTP 502"),
         QStringLiteral("error"),
         true},
        {{SyncPhase::error, at, std::nullopt}, QStringLiteral("Sync error: offline"), QStringLiteral("error"), true},
    };
    start();
    for (const Case &c : cases) {
        SettingsDialogParameters p = parameters();
        p.syncSnapshot = c.snapshot;
        SettingsDialogModel dialog(p);
        EXPECT_EQ(dialog.syncStatusText(), c.text);
        EXPECT_EQ(dialog.syncStatusIcon(), c.icon) << c.text.toStdString();
        EXPECT_EQ(dialog.syncStatusIsError(), c.errorColour) << c.text.toStdString();
    }
    EXPECT_EQ(SettingsDialogModel::syncErrorText(AppLang::ru, QStringLiteral("unlinked")),
              QStringLiteral("Ключ не привязан к Telegram. Откройте бота и отправьте /sync <ключ>."));
    EXPECT_EQ(SettingsDialogModel::syncErrorText(AppLang::fr, std::nullopt),
              QStringLiteral("Erreur de synchro : offline"));
}

TEST_F(SettingsDialog, SyncNowStoresTheDraftAndShowsItsOutcome)
{
    SyncServerFixture server;
    server.linkKey(linkedKey);
    struct Case
    {
        const char *name;
        QString url;
        QString key;
        bool ok;
        QString message;
    };
    const Case cases[] = {
        {"linked key", server.baseUrl(), linkedKey, true, QStringLiteral("Synced at 08:00")},
        {"unknown key", server.baseUrl(), QStringLiteral("kvt_not_linked_at_all"), false,
         QStringLiteral("The key is not linked to Telegram. Open the bot and send /sync <key>.")},
        {"not a URL", QStringLiteral("sync server please"), linkedKey, false,
         QStringLiteral("Sync error: Invalid sync server URL")},
    };
    start([](AppSettings &s) { s.syncEnabled = true; });
    for (const Case &c : cases) {
        open();
        model->setSyncUrl(c.url);
        model->setSyncKey(c.key);
        model->triggerSyncNow();
        // An address that is not a URL fails before anything is sent.
        if (c.url == server.baseUrl()) {
            EXPECT_TRUE(model->syncing()) << c.name;
            EXPECT_FALSE(model->canSyncNow()) << c.name << ": disabled while syncing";
        }
        EXPECT_EQ(stored().syncServerUrl, c.url) << c.name << ": the draft is stored before the exchange";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->syncing(); }, 5000)) << c.name;
        EXPECT_EQ(model->syncStatusText(), c.message) << c.name;
        EXPECT_EQ(model->syncStatusIcon(), c.ok ? QStringLiteral("check") : QStringLiteral("error")) << c.name;
        EXPECT_FALSE(model->syncStatusText().contains(c.key)) << c.name << ": the key is never in a status";
        model.reset();
    }
}

TEST_F(SettingsDialog, CheckNowIsIgnoredWhileRunningAndHandsItsOutcomeToTheController)
{
    start();
    open();
    updates.offer(QStringLiteral("1.4.4"), 2011, QStringLiteral("  Faster sync.\n"), 300ms);
    model->triggerCheckForUpdates();
    model->triggerCheckForUpdates();
    EXPECT_TRUE(model->checkingUpdates());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->checkingUpdates(); }, 5000));
    EXPECT_EQ(updates.checks(), 1) << "the second press came while the first check ran";
    EXPECT_EQ(model->updateResultName(), QStringLiteral("updateAvailable"));
    EXPECT_EQ(model->updateResultText(), QStringLiteral("New version available: v1.4.4"));
    EXPECT_EQ(model->updateNotes(), QStringLiteral("Faster sync."));
    ASSERT_TRUE(app->hasAvailableUpdate());
    EXPECT_EQ(app->availableUpdateVersion(), QStringLiteral("1.4.4"));

    struct Case
    {
        std::function<void()> serve;
        QString kind;
        QString text;
    };
    const Case outcomes[] = {
        {[&] { updates.offer(QStringLiteral("1.4.3"), 2010); }, QStringLiteral("upToDate"),
         QStringLiteral("You have the latest version")},
        {[&] { updates.fail(); }, QStringLiteral("error"), QStringLiteral("Failed to check for updates")},
    };
    for (const Case &c : outcomes) {
        app->setAvailableUpdate(someUpdate({}));
        c.serve();
        model->triggerCheckForUpdates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->checkingUpdates(); }, 5000));
        EXPECT_EQ(model->updateResultName(), c.kind);
        EXPECT_EQ(model->updateResultText(), c.text);
        EXPECT_FALSE(app->hasAvailableUpdate()) << c.kind.toStdString() << " clears the controller's offer";
    }
}

TEST_F(SettingsDialog, APackagedProgramsDialogOffersNoCheckAndSaysWhoUpdates)
{
    start();
    SettingsDialogParameters p = parameters(true);
    p.selfUpdates = false;
    model = std::make_unique<SettingsDialogModel>(std::move(p));
    model->afterFirstFrame();
    model->triggerCheckForUpdates();
    QTest::qWait(200);
    EXPECT_EQ(updates.checks(), 0);
    EXPECT_FALSE(model->checkingUpdates());
    EXPECT_FALSE(model->selfUpdates());
    EXPECT_EQ(model->strings().value("packageManagerUpdates").toString(),
              QStringLiteral("Updates come from your system's package manager."));
}

// The switch against the XDG autostart entry, the Linux backend; Windows'
// Run value has tests of its own against the real registry, which the
// suite's programs share and so do not switch at random.
#ifndef Q_OS_WIN
TEST_F(SettingsDialog, TheStartAtLoginSwitchWritesAndRemovesTheEntryAndShowsAFailure)
{
    start();
    QTemporaryDir config;
    XdgAutostart autostart(config.path(), {QStringLiteral("korvanta"), QStringLiteral("--background")});
    SettingsDialogParameters p = parameters();
    p.loginStart = &autostart;
    model = std::make_unique<SettingsDialogModel>(std::move(p));
    QSignalSpy changed(model.get(), &SettingsDialogModel::startAtLoginChanged);
    EXPECT_TRUE(model->startAtLoginAvailable());
    EXPECT_FALSE(model->startAtLogin());

    model->setStartAtLogin(true);
    EXPECT_TRUE(model->startAtLogin());
    EXPECT_TRUE(QFile::exists(autostart.entryPath()));
    model->setStartAtLogin(false);
    EXPECT_FALSE(model->startAtLogin());
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(model->startAtLoginError().isEmpty());

    // A file where the autostart folder must be: the switch stays off and
    // says why, naming the place.
    ASSERT_TRUE(QDir(config.filePath(QStringLiteral("autostart"))).removeRecursively());
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    model->setStartAtLogin(true);
    EXPECT_FALSE(model->startAtLogin());
    EXPECT_TRUE(model->startAtLoginError().startsWith(QStringLiteral("Start at login could not be changed: ")))
        << model->startAtLoginError().toStdString();
    EXPECT_TRUE(model->startAtLoginError().contains(config.filePath(QStringLiteral("autostart"))));

    SettingsDialogModel without(parameters());
    EXPECT_FALSE(without.startAtLoginAvailable());
}

TEST_F(SettingsDialog, DrawnForAPackagedProgramItShowsWhoUpdatesAndItsSwitchWritesTheEntry)
{
    start();
    QTemporaryDir config;
    XdgAutostart autostart(config.path(), {QStringLiteral("korvanta"), QStringLiteral("--background")});
    SettingsDialogParameters p = parameters();
    p.selfUpdates = false;
    p.loginStart = &autostart;
    model = std::make_unique<SettingsDialogModel>(std::move(p));
    DrawnDialog drawn(model.get());
    ASSERT_TRUE(drawn.content) << drawn.error.toStdString();

    const struct
    {
        const char *objectName;
        bool visible;
    } controls[] = {
        {"checkNowButton", false},    {"autoCheckToggle", false},   {"packageManagerUpdates", true},
        {"startAtLoginToggle", true}, {"startAtLoginError", false},
    };
    for (const auto &c : controls) {
        QQuickItem *item = drawn.item(c.objectName);
        ASSERT_TRUE(item) << c.objectName;
        EXPECT_EQ(item->isVisible(), c.visible) << c.objectName;
    }
    EXPECT_EQ(drawn.item("packageManagerUpdates")->property("text").toString(),
              QStringLiteral("Updates come from your system's package manager."));

    QQuickItem *toggle = drawn.item("startAtLoginToggle");
    EXPECT_FALSE(toggle->property("checked").toBool());
    QMetaObject::invokeMethod(toggle, "toggled", Q_ARG(bool, true));
    EXPECT_TRUE(QFile::exists(autostart.entryPath()));
    EXPECT_TRUE(toggle->property("checked").toBool()) << "the switch follows the entry";
}
#endif

TEST_F(SettingsDialog, OpeningWithAKnownUpdateShowsItWithoutANewCheck)
{
    start();
    app->setAvailableUpdate(someUpdate(QStringLiteral("\n  Notes  \n")));
    open();
    QTest::qWait(100);
    EXPECT_EQ(model->updateResultName(), QStringLiteral("updateAvailable"));
    EXPECT_EQ(model->updateResultText(), QStringLiteral("New version available: v1.4.4"));
    EXPECT_EQ(model->updateNotes(), QStringLiteral("Notes"));
    EXPECT_FALSE(model->checkingUpdates());
    EXPECT_EQ(updates.checks(), 0);
}

TEST_F(SettingsDialog, ACheckAskedForOnOpeningStartsAfterTheFirstFrame)
{
    start();
    updates.offer(QStringLiteral("1.4.3"), 2010);
    open(true);
    QTest::qWait(100);
    EXPECT_EQ(updates.checks(), 0);
    model->afterFirstFrame();
    EXPECT_TRUE(model->checkingUpdates());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->checkingUpdates(); }, 5000));
    model->afterFirstFrame();
    QTest::qWait(100);
    EXPECT_EQ(updates.checks(), 1) << "once per opening";
}

TEST_F(SettingsDialog, InstalledVersionIsShownOnceRead)
{
    start();
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->installedVersionText() != u"Korvanta"; }, 2000));
    EXPECT_EQ(model->installedVersionText(), QStringLiteral("Korvanta v1.4.3 (2010)"));

    SettingsDialogParameters p = parameters();
    p.readInstalledVersion = [] { return readInstalledVersion([] { return QStringLiteral("garbage"); }); };
    SettingsDialogModel unreadable(p);
    QTest::qWait(50);
    EXPECT_EQ(unreadable.installedVersionText(), QStringLiteral("Korvanta"));
}

TEST_F(SettingsDialog, ResultsArrivingAfterTheDialogEndedAreDropped)
{
    SyncServerFixture server;
    server.linkKey(linkedKey);
    start([&](AppSettings &s) {
        s.syncEnabled = true;
        s.syncServerUrl = server.baseUrl();
        s.syncKey = linkedKey;
    });
    QTest::qWait(200); // the start-up exchange
    for (const bool destroy : {false, true}) {
        open();
        updates.offer(QStringLiteral("1.4.4"), 2011, {}, 300ms);
        server.queueFault({ServerFault::Kind::hold});
        model->triggerCheckForUpdates();
        model->triggerSyncNow();
        const QString statusBefore = model->syncStatusText();
        if (destroy)
            model.reset();
        else
            model->close();
        server.releaseHeld();
        QTest::qWait(600);
        server.releaseHeld();
        EXPECT_FALSE(app->hasAvailableUpdate()) << "destroyed " << destroy;
        if (!destroy) {
            EXPECT_TRUE(model->checkingUpdates()) << "the closed dialog is left as it was";
            EXPECT_EQ(model->syncStatusText(), statusBefore);
        }
        model.reset();
    }
}

TEST_F(SettingsDialog, SwitchingTheLanguageChangesEveryTextAtOnce)
{
    start([](AppSettings &s) { s.defaultMorningHour = 9; });
    app->setAvailableUpdate(someUpdate({}));
    SettingsDialogParameters p = parameters();
    p.syncSnapshot = {SyncPhase::error, std::nullopt, QStringLiteral("HTTP 500")};
    SettingsDialogModel dialog(p);
    const QVariantMap english = dialog.strings();
    const QString englishStatus = dialog.syncStatusText();
    const QString englishUpdate = dialog.updateResultText();

    QSignalSpy rerender(&dialog, &SettingsDialogModel::stateChanged);
    dialog.setLang(QStringLiteral("ru"));
    EXPECT_EQ(rerender.count(), 1) << "one re-render";
    const QVariantMap russian = dialog.strings();
    // Texts that are the same in every language: the language names and a few labels.
    const QStringList sameEverywhere{"langRu", "langEn", "langFr"};
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (!sameEverywhere.contains(it.key())) {
            EXPECT_NE(russian.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    EXPECT_EQ(russian.value("title").toString(), QStringLiteral("Настройки"));
    EXPECT_EQ(dialog.syncStatusText(), QStringLiteral("Ошибка синка: HTTP 500"));
    EXPECT_NE(dialog.syncStatusText(), englishStatus);
    EXPECT_EQ(dialog.updateResultText(), QStringLiteral("Доступна новая версия: v1.4.4"));
    EXPECT_NE(dialog.updateResultText(), englishUpdate);
    EXPECT_EQ(dialog.noTimeOptions().first(), QStringLiteral("5 мин"));
    EXPECT_EQ(stored().lang, AppLang::ru);

    dialog.setLang(QStringLiteral("fr"));
    EXPECT_EQ(dialog.strings().value("quit").toString(), QStringLiteral("Quitter Korvanette"));
    EXPECT_EQ(dialog.noTimeOptions().first(), QStringLiteral("5 min"));
    EXPECT_EQ(dialog.morningOptions(), (QStringList{"06:00", "07:00", "08:00", "09:00", "10:00", "11:00"}));
}

TEST_F(SettingsDialog, TheTrayNoteNamesTheTrayAsThisDesktopCallsIt)
{
    start();
    SettingsDialogModel dialog(parameters());
    const struct
    {
        const char *lang;
        const char *tray;
    } cases[] = {
#ifdef Q_OS_WIN
        {"ru", "в область уведомлений (трей) Windows, чтобы"},
        {"en", "to the Windows system tray so"},
        {"fr", "dans la zone de notification Windows pour"},
#else
        {"ru", "в область уведомлений (трей), чтобы"},
        {"en", "to the system tray so"},
        {"fr", "dans la zone de notification pour"},
#endif
    };
    for (const auto &c : cases) {
        dialog.setLang(QString::fromLatin1(c.lang));
        const QString note = dialog.strings().value("trayNote").toString();
        EXPECT_TRUE(note.contains(QString::fromUtf8(c.tray))) << c.lang << ": " << note.toStdString();
#ifndef Q_OS_WIN
        EXPECT_FALSE(note.contains(QStringLiteral("Windows"))) << c.lang << ": no Windows tray on this desktop";
#endif
    }
}

TEST_F(SettingsDialog, ADropDownShowsItsFirstValueForAStoredValueItDoesNotOffer)
{
    start([](AppSettings &s) {
        s.defaultMorningHour = 5;
        s.eveningHour = 19;
        s.defaultNoTimeMinutes = 45;
    });
    open();
    EXPECT_EQ(model->morningIndex(), 0);
    EXPECT_EQ(model->eveningIndex(), 2);
    EXPECT_EQ(model->noTimeIndex(), 0);
    model->setPersistentNags(false);
    EXPECT_EQ(stored().defaultMorningHour, 5) << "showing the first choice picks nothing";
    EXPECT_EQ(stored().defaultNoTimeMinutes, 45);
    model->setMorningHour(6);
    EXPECT_EQ(stored().defaultMorningHour, 6);
}

TEST_F(SettingsDialog, SwitchingActionSoundsOnPlaysTheCompletionSampleAtOnce)
{
    start([](AppSettings &s) { s.uiSoundsEnabled = false; });
    open();
    ASSERT_FALSE(feedback.enabled());
    model->setUiSoundsEnabled(true);
    EXPECT_TRUE(feedback.enabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->played.isEmpty(); }, 2000));
    EXPECT_EQ(player->played, QStringList{QStringLiteral("complete")});
    model->setUiSoundsEnabled(false);
    QTest::qWait(100);
    EXPECT_EQ(player->played.size(), 1) << "switching off plays nothing";
    EXPECT_FALSE(feedback.enabled());
}

TEST_F(SettingsDialog, AFailedSaveIsShownWithoutTheKey)
{
    start();
    SettingsDialogParameters p = parameters();
    p.onChanged = [](const AppSettings &) { throw StoreError("database is locked", 5); };
    SettingsDialogModel dialog(p);
    dialog.setSyncKey(linkedKey);
    dialog.setSoundEnabled(false);
    EXPECT_EQ(dialog.saveError(), QStringLiteral("The settings could not be saved."));
    EXPECT_FALSE(dialog.saveError().contains(linkedKey));
    p.onChanged = [](const AppSettings &) {};
    SettingsDialogModel recovered(p);
    recovered.setSoundEnabled(false);
    EXPECT_TRUE(recovered.saveError().isEmpty());
}

TEST_F(SettingsDialog, TheLauncherMakesOneDialogPerOpening)
{
    start();
    SettingsDialogLauncher launcher(app.get(), &feedback, time.clock());
    QSignalSpy changed(&launcher, &SettingsDialogLauncher::modelChanged);
    app->openSettings(false);
    ASSERT_TRUE(launcher.isOpen());
    QPointer<SettingsDialogModel> first = launcher.model();
    first->setSyncUrl(QStringLiteral("https://typed.example"));

    app->openSettings(false);
    EXPECT_EQ(launcher.model(), first.data()) << "no second dialog over the first";

    launcher.closeDialog();
    EXPECT_FALSE(launcher.isOpen());
    EXPECT_EQ(stored().syncServerUrl, QStringLiteral("https://typed.example")) << "closing flushed the edit";
    QTest::qWait(10);
    EXPECT_TRUE(first.isNull()) << "the closed dialog's model is gone";

    app->updateSettings(app->settings().copyWith({.lang = AppLang::fr}));
    app->openSettings(true);
    ASSERT_TRUE(launcher.isOpen());
    EXPECT_EQ(launcher.model()->langName(), QStringLiteral("fr")) << "built from the values of this opening";
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(SettingsDialog, TheOfferedUpdateInstallsAfterTheWorkingValuesAreStored)
{
    start();
    app->setAvailableUpdate(someUpdate({}));
    SettingsDialogParameters p = parameters();
    std::optional<QString> urlStoredAtInstall;
    p.onInstallUpdate = [&](ReleasePackage package, UpdateProgress) -> QCoro::Task<void> {
        urlStoredAtInstall = stored().syncServerUrl;
        EXPECT_EQ(package.version, QStringLiteral("1.4.4"));
        return []() -> QCoro::Task<void> { throw UpdateException(QStringLiteral("download")); }();
    };
    SettingsDialogModel dialog(p);
    ASSERT_NE(dialog.updateButton(), nullptr);
    dialog.setLang(QStringLiteral("fr"));
    EXPECT_EQ(dialog.updateButton()->langName(), QStringLiteral("fr")) << "the button speaks the dialog's language";

    dialog.setSyncUrl(QStringLiteral("https://typed-before-install.example"));
    dialog.updateButton()->install();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.updateButton()->installing(); }, 2000));
    EXPECT_EQ(urlStoredAtInstall, QStringLiteral("https://typed-before-install.example"));
    EXPECT_FALSE(dialog.updateButton()->error().isEmpty()) << "the failure is shown on the button";

    // An up-to-date result takes the button away.
    updates.offer(QStringLiteral("1.4.3"), 2010);
    dialog.triggerCheckForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.checkingUpdates(); }, 5000));
    EXPECT_EQ(dialog.updateButton(), nullptr);
}

// A sync server's error body and an update's release notes reach the dialog
// as they were sent. Drawn as rich text, this markup would show a bold "x"
// and a picture 240 pixels high, fetched from wherever the src says.
TEST_F(SettingsDialog, ServerTextsAreDrawnAsWritten)
{
    const QString markup =
        QStringLiteral("<b>x</b><img src=\"file:///nonexistent/korvanta-test.png\" width=\"240\" height=\"240\">");
    SyncServerFixture server;
    server.linkKey(linkedKey);
    start([&](AppSettings &s) {
        s.syncEnabled = true;
        s.syncServerUrl = server.baseUrl();
        s.syncKey = linkedKey;
    });
    QTest::qWait(200); // the start-up exchange
    open();
    server.queueFault({ServerFault::Kind::answer, 500, markup.toUtf8()});
    model->triggerSyncNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->syncing(); }, 5000));
    ASSERT_TRUE(model->syncStatusText().contains(markup)) << model->syncStatusText().toStdString();
    updates.offer(QStringLiteral("1.4.4"), 2011, markup);
    model->triggerCheckForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->checkingUpdates(); }, 5000));
    ASSERT_EQ(model->updateNotes(), markup);

    {
        DrawnDialog drawn(model.get());
        QQuickItem *content = drawn.content;
        ASSERT_TRUE(content) << drawn.error.toStdString();

        struct Case
        {
            const char *name;
            QQuickItem *text;
        };
        auto *syncToggle = content->findChild<QQuickItem *>(QStringLiteral("syncToggle"));
        ASSERT_TRUE(syncToggle);
        const Case cases[] = {
            {"sync status", syncToggle->findChild<QQuickItem *>(QStringLiteral("toggleSubtitle"))},
            {"release notes", content->findChild<QQuickItem *>(QStringLiteral("updateNotes"))},
        };
        for (const Case &c : cases) {
            ASSERT_TRUE(c.text) << c.name;
            EXPECT_TRUE(c.text->property("text").toString().contains(markup)) << c.name;
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.text->property("contentHeight").toReal() > 0; }, 2000))
                << c.name;
            EXPECT_LT(c.text->property("contentHeight").toReal(), 120) << c.name << ": drawn as rich text";
        }
    }
}
