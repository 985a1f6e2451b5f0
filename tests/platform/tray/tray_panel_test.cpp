// The tray icon as desktop panels meet it, on a private session bus and an
// Xvfb display: a StatusNotifierItem watcher that comes and goes, the menu
// read and clicked over com.canonical.dbusmenu exactly as a panel does, and
// an XEmbed tray manager that starts after the program.
#include "platform/linux/system_tray_service.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMenu>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

/// A panel's StatusNotifierWatcher with a host registered. It lives on a
/// thread of its own: Qt asks the watcher synchronously from the UI thread
/// whether a host is there.
class FakeWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&mutex);
        return registered;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&mutex);
        registered.append(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierHostRegistered();

public:
    mutable QMutex mutex;
    QStringList registered;
};

class SignalCounter : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void count() { ++received; }

public:
    int received = 0;
};

/// The panel side: its own bus connection, its watcher on a thread.
class Panel
{
public:
    Panel() : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"))) {}
    ~Panel() { stop(); }

    void start()
    {
        _thread = std::make_unique<QThread>();
        _watcher = std::make_unique<FakeWatcher>();
        _watcher->moveToThread(_thread.get());
        _thread->start();
        ASSERT_TRUE(_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), _watcher.get(),
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                            | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(_bus.registerService(watcherService));
    }
    void stop()
    {
        if (!_thread)
            return;
        _bus.unregisterService(watcherService);
        _bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        _thread->quit();
        _thread->wait();
        _watcher.reset();
        _thread.reset();
    }
    QStringList registered() const { return _watcher ? _watcher->items() : QStringList(); }

    /// A call awaited with the event loop running, since the answering
    /// object lives on this very thread.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = _bus.asyncCall(message, 5000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
        return pending.reply();
    }

    QDBusConnection &bus() { return _bus; }

private:
    QDBusConnection _bus;
    std::unique_ptr<QThread> _thread;
    std::unique_ptr<FakeWatcher> _watcher;
};

struct MenuLine
{
    int id = 0;
    QString label;
    bool separator = false;
    bool visible = true;
};

void readLayout(const QDBusArgument &argument, QList<MenuLine> &lines, bool root)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    if (!root) {
        lines.append({id, properties.value(QStringLiteral("label")).toString(),
                      properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"),
                      properties.value(QStringLiteral("visible"), true).toBool()});
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), lines, false);
    }
    argument.endArray();
    argument.endStructure();
}

/// What a panel shows: the item's menu, read with GetLayout.
QList<MenuLine> readMenu(Panel &panel, const QString &item)
{
    const QDBusMessage menuPath =
        panel.call(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    EXPECT_EQ(menuPath.type(), QDBusMessage::ReplyMessage) << menuPath.errorMessage().toStdString();
    const QString path = menuPath.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    const QDBusMessage layout = panel.call(item, path, QStringLiteral("com.canonical.dbusmenu"),
                                           QStringLiteral("GetLayout"), {0, -1, QStringList()});
    EXPECT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    QList<MenuLine> lines;
    if (layout.arguments().size() == 2)
        readLayout(layout.arguments().at(1).value<QDBusArgument>(), lines, true);
    return lines;
}

/// What a panel draws for a dbusmenu label: "_" marks the shortcut letter
/// and "__" is an underscore.
QString drawn(const QString &label)
{
    QString text;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == u'_') {
            if (i + 1 < label.size() && label[i + 1] == u'_')
                text += label[++i];
            continue;
        }
        text += label[i];
    }
    return text;
}

QStringList labelsOf(const QList<MenuLine> &lines)
{
    QStringList labels;
    for (const MenuLine &line : lines) {
        if (line.visible)
            labels.append(line.separator ? QStringLiteral("---") : drawn(line.label));
    }
    return labels;
}

int idOf(const QList<MenuLine> &lines, const QString &label)
{
    for (const MenuLine &line : lines) {
        if (line.label == label)
            return line.id;
    }
    return -1;
}

TrayMenuEntry line(const QString &key, const QString &label, std::function<void()> onClick = {})
{
    return {.key = key, .label = label, .onClick = std::move(onClick)};
}

class TrayPanel : public ::testing::Test
{
protected:
    void TearDown() override { panel.stop(); }
    Panel panel;
};

TEST_F(TrayPanel, IconAppearsWhenThePanelStartsAfterTheProgram)
{
    QtTrayIcon icon;
    icon.setVisible(true);
    QTest::qWait(200);
    EXPECT_EQ(icon.nativeIcon(), nullptr) << "no tray yet: the choice of protocol waits for one";

    panel.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.registered().isEmpty(); }, 8000))
        << "the icon registers with the watcher that appeared";
    ASSERT_NE(icon.nativeIcon(), nullptr);
    EXPECT_TRUE(icon.nativeIcon()->isVisible());
    EXPECT_FALSE(icon.isWatchingForXEmbedTray()) << "with an icon made, a later XEmbed tray changes nothing";

    int clicks = 0;
    icon.setOnClick([&] { ++clicks; });
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                              QSystemTrayIcon::Unknown})
        emit icon.nativeIcon()->activated(reason);
    EXPECT_EQ(clicks, 0) << "only a primary click shows the window";
    emit icon.nativeIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks, 1);
}

TEST_F(TrayPanel, MenuReadByThePanelFollowsUpdatesAndItsClicksReachTheLatestActions)
{
    panel.start();
    QtTrayIcon icon;
    int quits = 0;
    int staleQuits = 0;
    icon.setMenu({line("title", "Korvanta — 1"),
                  line("reminder:1", "buy bread (today at 18:00)"),
                  {.key = "separator:commands", .separator = true},
                  line("quit", "Quit Korvanta", [&] { ++staleQuits; })});
    icon.setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.registered().isEmpty(); }, 8000));
    const QString item = panel.registered().constLast();

    const QList<MenuLine> first = readMenu(panel, item);
    EXPECT_EQ(labelsOf(first), (QStringList{"Korvanta — 1", "buy bread (today at 18:00)", "---", "Quit Korvanta"}));
    const int quitId = idOf(first, "Quit Korvanta");
    ASSERT_GT(quitId, 0);

    SignalCounter layoutUpdated;
    ASSERT_TRUE(panel.bus().connect(item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                    QStringLiteral("LayoutUpdated"), &layoutUpdated, SLOT(count())));

    icon.setMenu({line("title", "Korvanta — 2"),
                  line("reminder:1", "overdue: buy bread (today at 18:00)"),
                  line("reminder:2", "R&D review (tomorrow at 09:00)"),
                  line("reminder:3", "fix snake_case names"),
                  {.key = "separator:commands", .separator = true},
                  line("quit", "Quit Korvanta", [&] { ++quits; })});
    ASSERT_TRUE(QTest::qWaitFor([&] { return layoutUpdated.received > 0; }, 3000))
        << "panels are told that the layout changed";

    const QList<MenuLine> second = readMenu(panel, item);
    EXPECT_EQ(
        labelsOf(second).join(u'|').toStdString(),
        "Korvanta — 2|overdue: buy bread (today at 18:00)|R&D review (tomorrow at 09:00)|fix snake_case names|---|"
        "Quit Korvanta")
        << "the panel reads the changed menu, not the first one it saw";
    EXPECT_EQ(idOf(second, "Quit Korvanta"), quitId) << "a line that stays keeps the id the panel knows it by";

    const QDBusMessage clicked =
        panel.call(item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                   {quitId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 3000)) << "Quit clicked in the panel quits";
    EXPECT_EQ(staleQuits, 0);

    icon.setMenu({line("title", "Korvanta"),
                  {.key = "separator:commands", .separator = true},
                  line("quit", "Quit Korvanta", [&] { ++quits; })});
    QTest::qWait(100);
    EXPECT_EQ(labelsOf(readMenu(panel, item)), (QStringList{"Korvanta", "---", "Quit Korvanta"}))
        << "removed reminders leave the panel's menu";
}

TEST_F(TrayPanel, PanelThatRestartsIsToldAboutTheIconAgain)
{
    panel.start();
    QtTrayIcon icon;
    icon.setMenu({line("quit", "Quit Korvanta")});
    icon.setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.registered().isEmpty(); }, 8000));
    const QString item = panel.registered().constLast();

    panel.stop();
    QTest::qWait(200);
    panel.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.registered().contains(item); }, 8000))
        << "the restarted panel's watcher learns of the icon";
    EXPECT_EQ(labelsOf(readMenu(panel, item)), QStringList{"Quit Korvanta"});
}

TEST_F(TrayPanel, OnlyAChangedTooltipWakesThePanel)
{
    panel.start();
    QtTrayIcon icon;
    icon.setToolTip(QStringLiteral("Korvanta (2)"));
    icon.setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.registered().isEmpty(); }, 8000));
    const QString item = panel.registered().constLast();
    SignalCounter newToolTip;
    ASSERT_TRUE(panel.bus().connect(item, QStringLiteral("/StatusNotifierItem"),
                                    QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewToolTip"),
                                    &newToolTip, SLOT(count())));

    // The menu's refresh every 30 s sets the tooltip it already has.
    icon.setToolTip(QStringLiteral("Korvanta (2)"));
    icon.setToolTip(QStringLiteral("Korvanta (3)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newToolTip.received == 1; }, 3000));
    icon.setToolTip(QStringLiteral("Korvanta (3)"));
    QTest::qWait(300);
    EXPECT_EQ(newToolTip.received, 1) << "the same text again tells the panel nothing";
}

/// An XEmbed tray manager: owns the tray selection of screen 0.
class XEmbedManager
{
public:
    XEmbedManager() : _connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        _window = xcb_generate_id(_connection);
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, sizeof name - 1, name), nullptr);
        xcb_set_selection_owner(_connection, _window, atom->atom, XCB_CURRENT_TIME);
        free(atom);
        xcb_flush(_connection);
    }
    ~XEmbedManager() { xcb_disconnect(_connection); }

private:
    xcb_connection_t *_connection;
    xcb_window_t _window;
};

TEST_F(TrayPanel, IconAppearsWhenAnXEmbedTrayStartsAfterTheProgram)
{
    QtTrayIcon icon;
    icon.setVisible(true);
    QTest::qWait(200);
    ASSERT_EQ(icon.nativeIcon(), nullptr);
    EXPECT_FALSE(TrayHostWatcher::hasXEmbedTray());
    EXPECT_TRUE(icon.isWatchingForXEmbedTray()) << "the X server reports the tray's selection getting an owner";

    XEmbedManager tray;
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon.nativeIcon() != nullptr; }, 8000));
    EXPECT_TRUE(icon.nativeIcon()->isVisible());
    EXPECT_EQ(icon.nativeIcon()->contextMenu(), icon.contextMenu());
    EXPECT_FALSE(icon.isWatchingForXEmbedTray()) << "once the icon exists, trays are no longer watched";
}

} // namespace

#include "tray_panel_test.moc"
