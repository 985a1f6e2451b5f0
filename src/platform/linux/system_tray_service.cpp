/*
 * Keeps a tray icon in step with whatever can show one: TrayHostWatcher listens to the session bus
 * and the X server, and QtTrayIcon turns its signals into a native icon. Image, tooltip, menu and
 * click handler are stored as they are set, so they can come before any tray exists; the first
 * setVisible(true) starts the watch. The native icon is made once, from that stored state, and
 * later calls update it in place. With a StatusNotifierItem host, a timed series of checks then
 * confirms that the panel lists the icon and registers it again if not.
 */
#include "platform/linux/system_tray_service.h"

#include "desktop/platform_error.h"
#include "platform/linux/desktop_log.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSet>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <unistd.h>

#include <utility>

namespace korvanta {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

bool hasWidgetApplication()
{
    // The cast gives null both for a missing application object and for one that is only a
    // QCoreApplication or QGuiApplication, where widgets such as QMenu cannot be made.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

/// The screen number of DISPLAY (":0.1" → 1), which names the tray's
/// selection.
int displayScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // The search starts at the last colon, so dots in a host name do not count: "my.host:0.1" has
    // its colon at 7 and finds the dot at 9, which gives 1. Without a dot after the colon the
    // screen is 0.
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

/// Qt's own connection to the X server; null on other platforms.
xcb_connection_t *qtXConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

/// The atom of the XEmbed tray's selection for DISPLAY's screen, 0 when
/// the server does not answer.
xcb_atom_t trayAtom(xcb_connection_t *connection)
{
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(displayScreen());
    // The second argument, 0, creates the atom if no client has used the name yet, so the
    // selection can be watched before the first tray starts. This waits for the server, and the
    // reply is malloc memory that the caller frees.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

/// The root window of DISPLAY's screen.
xcb_window_t rootWindow(xcb_connection_t *connection)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stops at the last screen when DISPLAY names one the server lacks: asking for screen 3 of two
    // screens ends on screen 1.
    for (int skip = displayScreen(); skip > 0 && screens.rem > 1; --skip)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

TrayHostWatcher::TrayHostWatcher(QObject *parent) : QObject(parent) {}

TrayHostWatcher::~TrayHostWatcher()
{
    stopWatchingXEmbed();
}

void TrayHostWatcher::start()
{
    // makeNativeIconWhenHosted() calls this on each attempt, so calls after the first must not add
    // a second set of watches.
    if (std::exchange(_started, true))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        _busWatcher = new QDBusServiceWatcher(
            watcherService, bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
        connect(_busWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            emit statusNotifierWatcherAppeared();
            readHostRegistered();
        });
        // No signal is sent when the watcher goes. A watcher that returns comes through
        // serviceRegistered, which asks for its host again.
        connect(_busWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { _statusNotifierHost = false; });
        // Without a sender name: naming the service makes Qt look its owner
        // up with a blocking call. A stray signal only causes a re-read.
        bus.connect(QString(), watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(readHostRegistered()));
        readHostRegistered();
    } else {
        // Put off to the event loop so that the signal comes after start() has returned, as an
        // answer from the bus would.
        QTimer::singleShot(0, this, &TrayHostWatcher::statusNotifierHostAbsent);
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        watchXEmbed();
}

void TrayHostWatcher::readHostRegistered()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({watcherInterface, QStringLiteral("IsStatusNotifierHostRegistered")});
    auto *pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, such as no watcher on the bus or no answer within 5 seconds, counts as no
        // host.
        const bool hosted = !reply.isError() && reply.value().variant().toBool();
        // Stored before the signals go out, because the slot that makes the icon reads it through
        // hasStatusNotifierHost().
        _statusNotifierHost = hosted;
        if (hosted)
            emit statusNotifierHostAppeared();
        else
            emit statusNotifierHostAbsent();
    });
}

// Asks the X server afresh on each call and waits for the answers, so the result is current but
// costs round trips. Without an X connection it is false.
bool TrayHostWatcher::hasXEmbedTray()
{
    xcb_connection_t *connection = qtXConnection();
    const xcb_atom_t atom = connection ? trayAtom(connection) : xcb_atom_t(XCB_ATOM_NONE);
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

void TrayHostWatcher::watchXEmbed()
{
    xcb_connection_t *connection = qtXConnection();
    if (!connection)
        return;
    // xcb keeps this reply in its own cache, so unlike the other replies here it must not be
    // freed.
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    const xcb_atom_t atom = trayAtom(connection);
    const xcb_window_t root = rootWindow(connection);
    if (!xfixes || !xfixes->present || atom == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) {
        logDesktopFailureOnce("tray-xembed-watch",
                              QStringLiteral("The X server cannot report a tray that starts later (no XFixes)"));
        return;
    }
    // The extension answers other requests only once a client has told it
    // which version it speaks; Qt does so on this connection too, and the
    // reply is not needed.
    xcb_discard_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION).sequence);
    xcb_xfixes_select_selection_input(connection, root, atom, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    // xcb only buffers requests, so without a flush the server might not learn of the selection
    // until something else is sent.
    xcb_flush(connection);
    // The server assigns extension event codes at run time, so the filter needs the first code
    // kept here to recognise a selection notify.
    _xembed = {connection, root, atom, xfixes->first_event};
    QCoreApplication::instance()->installNativeEventFilter(this);
}

void TrayHostWatcher::stopWatchingXEmbed()
{
    if (!_xembed.connection)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // The stored pointer is used only while Qt still reports the same connection. During shutdown
    // the application, and its connection with it, may already be gone.
    if (qtXConnection() == _xembed.connection) {
        xcb_xfixes_select_selection_input(_xembed.connection, _xembed.root, _xembed.atom, 0);
        xcb_flush(_xembed.connection);
    }
    // An empty connection makes a second call return early and has the event filter ignore
    // whatever still arrives.
    _xembed = {};
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!_xembed.connection || eventType != QByteArrayLiteral("xcb_generic_event_t"))
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Bit 0x80 marks an event that another client sent with SendEvent and is masked off. With a
    // first code of 87, both 87 and 215 (87 + 128) match the selection notify, whose offset is 0.
    if ((event->response_type & ~0x80) != _xembed.firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    // No owner means a tray has left, which needs no report. The flag folds several owner changes
    // into one queued report.
    if (notify->selection == _xembed.atom && notify->owner != XCB_NONE && !_xembedReportQueued) {
        _xembedReportQueued = true;
        // Out of the X event's delivery: the icon made for the tray talks to
        // the X server itself.
        QMetaObject::invokeMethod(this, &TrayHostWatcher::reportXEmbedTray, Qt::QueuedConnection);
    }
    // Qt reads selection notifies of its own clipboard; this one is not.
    return false;
}

void TrayHostWatcher::reportXEmbedTray()
{
    // Cleared before the check and the signal, so an owner change from here on queues a report of
    // its own.
    _xembedReportQueued = false;
    // A tray that took its selection and left again at once is no tray.
    if (_xembed.connection && hasXEmbedTray())
        emit xembedTrayAppeared();
}

QtTrayIcon::QtTrayIcon() : _menu(std::make_unique<QMenu>())
{
    connect(&_hosts, &TrayHostWatcher::statusNotifierHostAppeared, this, [this] {
        if (_icon)
            checkRegistrationSoon();
        else
            makeNativeIconWhenHosted();
    });
    connect(&_hosts, &TrayHostWatcher::statusNotifierWatcherAppeared, this, [this] {
        if (_icon)
            checkRegistrationSoon();
    });
    connect(&_hosts, &TrayHostWatcher::xembedTrayAppeared, this, [this] { makeNativeIconWhenHosted(); });
    connect(&_hosts, &TrayHostWatcher::statusNotifierHostAbsent, this, [this] {
        if (!_icon && _visible && !TrayHostWatcher::hasXEmbedTray())
            logDesktopFailureOnce("tray-no-host",
                                  QStringLiteral("No tray on this desktop yet; the icon appears when a panel starts"));
    });
    _registrationCheck.setSingleShot(true);
    connect(&_registrationCheck, &QTimer::timeout, this, &QtTrayIcon::checkRegistration);
}

QtTrayIcon::~QtTrayIcon()
{
    // The icon lets go of the menu and is destroyed first, so it never holds a pointer to a
    // deleted menu.
    if (_icon)
        _icon->setContextMenu(nullptr);
    _icon.reset();
    _menu.reset();
}

void QtTrayIcon::setImage(const QString &path)
{
    QPixmap pixmap;
    // Loading comes before anything is stored, so an unreadable file throws and leaves the
    // previous image in place.
    if (!pixmap.load(path))
        throw PlatformError(QStringLiteral("tray-image-unreadable"),
                            QStringLiteral("cannot load the tray image %1").arg(path));
    _imagePath = path;
    if (_icon)
        _icon->setIcon(QIcon(pixmap));
}

void QtTrayIcon::setToolTip(const QString &text)
{
    // The menu's periodic refresh sets the same text again and again; each
    // change would wake the panel (NewToolTip) and have it read it back.
    if (text == _toolTip && _icon)
        return;
    _toolTip = text;
    if (_icon)
        _icon->setToolTip(text);
}

QString QtTrayIcon::menuText(const QString &label, bool readOverDbus)
{
    // For a menu read over D-Bus, "Save & sync_all" becomes "Save && sync__all"; otherwise the
    // underscore stays single.
    QString text = label;
    text.replace(u'&', QLatin1String("&&"));
    if (readOverDbus)
        text.replace(u'_', QLatin1String("__"));
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

// Matches the menu to `entries` by key: existing actions are reused, new ones made, moved ones
// reinserted, and those whose key is no longer listed removed. Reuse keeps an open menu's lines
// alive across updates.
void QtTrayIcon::setMenu(const QList<TrayMenuEntry> &entries)
{
    QSet<QString> wanted;
    int position = 0;
    for (const TrayMenuEntry &entry : entries) {
        // The first entry with a key wins; a repeat is dropped and takes up no position.
        if (wanted.contains(entry.key))
            continue;
        wanted.insert(entry.key);
        QAction *action = _actions.value(entry.key);
        if (!action) {
            action = new QAction(_menu.get());
            action->setSeparator(entry.separator);
            // The click is looked up when it happens, so the line keeps
            // doing what the latest update said.
            connect(action, &QAction::triggered, this, [this, key = entry.key] {
                // A copy, because the click may call setMenu(), which replaces or removes the
                // stored function while it is still running.
                const std::function<void()> click = _clicks.value(key);
                if (click)
                    click();
            });
            _actions.insert(entry.key, action);
        }
        if (!entry.separator) {
            _labels.insert(entry.key, entry.label);
            action->setText(menuText(entry.label, _readOverDbus));
            // 0 stands for no icon and -1 for a key not seen before, so a new line sets its icon
            // once and later updates touch it only when the image's cache key changes.
            const qint64 iconKey = entry.icon.isNull() ? 0 : entry.icon.cacheKey();
            if (_iconKeys.value(entry.key, -1) != iconKey) {
                action->setIcon(entry.icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(entry.icon)));
                _iconKeys.insert(entry.key, iconKey);
            }
            _clicks.insert(entry.key, entry.onClick);
        }
        const QList<QAction *> current = _menu->actions();
        // insertAction() moves an action that is already in the menu. Going from A, B, C to A, C,
        // position 1 holds B, so C is put before it; the loop below then removes B. Past the end
        // the value is null, which appends.
        if (current.value(position) != action)
            _menu->insertAction(current.value(position), action);
        ++position;
    }
    for (auto it = _actions.begin(); it != _actions.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        if (QAction *gone = it->data()) {
            _menu->removeAction(gone);
            // The click that led here may still be running from this line.
            gone->deleteLater();
        }
        _clicks.remove(it.key());
        _iconKeys.remove(it.key());
        _labels.remove(it.key());
        it = _actions.erase(it);
    }
}

void QtTrayIcon::setVisible(bool visible)
{
    // Set first, since makeNativeIconWhenHosted() does nothing for an icon that is not meant to be
    // visible.
    _visible = visible;
    if (visible)
        makeNativeIconWhenHosted();
    if (_icon)
        _icon->setVisible(visible);
}

void QtTrayIcon::setOnClick(std::function<void()> onClick)
{
    _onClick = std::move(onClick);
}

QSystemTrayIcon *QtTrayIcon::nativeIcon() const
{
    return _icon.get();
}

QMenu *QtTrayIcon::contextMenu() const
{
    return _menu.get();
}

void QtTrayIcon::makeNativeIconWhenHosted()
{
    if (_icon || !_visible)
        return;
    // The bus answers later, so the first call can find only an XEmbed tray at once; a
    // StatusNotifierItem host brings control back here through statusNotifierHostAppeared.
    _hosts.start();
    if (_hosts.hasStatusNotifierHost() || TrayHostWatcher::hasXEmbedTray())
        makeNativeIcon();
}

void QtTrayIcon::makeNativeIcon()
{
    // Qt takes the StatusNotifierItem road exactly when a host is registered
    // as the icon is made.
    _readOverDbus = _hosts.hasStatusNotifierHost();
    if (_readOverDbus) {
        // Labels set while waiting were escaped without doubling underscores, so they are rebuilt
        // from the unescaped text in _labels.
        for (auto it = _actions.constBegin(); it != _actions.constEnd(); ++it) {
            if (*it && !(*it)->isSeparator())
                (*it)->setText(menuText(_labels.value(it.key()), true));
        }
    }
    _icon = std::make_unique<QSystemTrayIcon>();
    _hosts.stopWatchingXEmbed();
    if (!_imagePath.isEmpty())
        _icon->setIcon(QIcon(_imagePath));
    _icon->setToolTip(_toolTip);
    _icon->setContextMenu(_menu.get());
    connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Context clicks open the menu on their own; double and middle
        // clicks mean nothing here.
        if (reason == QSystemTrayIcon::Trigger && _onClick) {
            // A copy keeps the function alive if the handler calls setOnClick() while it runs.
            const auto onClick = _onClick;
            onClick();
        }
    });
    _icon->setVisible(_visible);
    if (_readOverDbus)
        checkRegistrationSoon();
}

void QtTrayIcon::checkRegistrationSoon()
{
    // A new panel signal restarts the series from its first delay, even if an earlier one is still
    // under way.
    _registrationChecksDone = 0;
    _registrationCheck.start(registrationChecks.front());
}

void QtTrayIcon::checkRegistration()
{
    // The delays follow one another: checks fall about 300, 1300, 3800, 8800 and 18800 ms after
    // the start, and the fifth starts no further timer. The next one is set before asking, so a
    // failed or missing reply does not end the series.
    const std::size_t done = ++_registrationChecksDone;
    if (done < registrationChecks.size())
        _registrationCheck.start(registrationChecks[done]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !_icon)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({watcherInterface, QStringLiteral("RegisteredStatusNotifierItems")});
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(get, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError())
            return; // no watcher, or not ready: the next check asks again
        const QDBusConnection connection = itemConnection();
        // Watchers list an item as its bus name (unique or well-known),
        // possibly followed by its object path.
        for (const QString &item : reply.value().variant().toStringList()) {
            // ":1.42/StatusNotifierItem" gives ":1.42", and an entry without a slash is compared
            // whole.
            const QString name = item.section(u'/', 0, 0);
            if (name == connection.baseService() || name == connection.name()) {
                // The icon is listed, so the check already scheduled is cancelled.
                _registrationCheck.stop();
                return;
            }
        }
        registerWithWatcher();
    });
}

QDBusConnection QtTrayIcon::itemConnection()
{
    // Qt exports each StatusNotifierItem on a bus connection of its own,
    // named as the item's service: "org.kde.StatusNotifierItem-<pid>-<n>".
    // Watchers take the sender of a registration for the item, so it must
    // come from that connection.
    for (int instance = 1; instance <= 16; ++instance) {
        // This constructor looks up a connection already open under that name and opens none. For
        // process 77 it tries the names ending in "-77-1" to "-77-16" and takes the first that is
        // connected.
        QDBusConnection connection(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(instance));
        if (connection.isConnected())
            return connection;
    }
    // An unconnected object stands for "not found"; registerWithWatcher() tests for it and sends
    // nothing.
    return QDBusConnection(QString());
}

void QtTrayIcon::registerWithWatcher()
{
    QDBusConnection connection = itemConnection();
    if (!connection.isConnected())
        return;
    QDBusMessage registration = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                               QStringLiteral("RegisterStatusNotifierItem"));
    registration.setArguments({connection.baseService()});
    // The reply is not read: whether the registration took effect shows in the watcher's list at
    // the next check, if one is left.
    connection.asyncCall(registration, 5000);
}

std::unique_ptr<TrayIcon> SystemTrayService::createIcon()
{
    if (!hasWidgetApplication())
        return nullptr;
    return std::make_unique<QtTrayIcon>();
}

} // namespace korvanta
