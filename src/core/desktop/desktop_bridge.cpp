#include "desktop/desktop_bridge.h"

#include "desktop/desktop_log.h"
#include "desktop/support_directory.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>

#include <exception>
#include <utility>

namespace korvanta {

Q_LOGGING_CATEGORY(desktopLog, "korvanta.desktop")

namespace {

/// The fixed prefix of a logged desktop failure: the Windows build names its
/// platform, as its log always has; elsewhere the same words stand alone.
QString failurePrefix([[maybe_unused]] QStringView elsewhere, [[maybe_unused]] QStringView windows)
{
#ifdef Q_OS_WIN
    return windows.toString();
#else
    return elsewhere.toString();
#endif
}

const QString defaultTitle = QStringLiteral("Korvanta");

QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

/// Logs `prefix` + `message` unless it repeats the last line of its kind: an
/// absent desktop service would otherwise log on every reminder.
void logOnce(QString &last, const QString &prefix, const QString &message)
{
    if (message == last)
        return;
    last = message;
    qCWarning(desktopLog).noquote() << prefix + message;
}

QString labelOr(const QMap<QString, QString> &labels, const QString &key, const QString &fallback)
{
    const auto it = labels.constFind(key);
    return it == labels.constEnd() ? fallback : *it;
}

bool isHiddenFormatting(char32_t c)
{
    // Embeddings, overrides and isolates (and the marks) reorder what
    // follows them on the same line.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

void showWindowOf(DesktopShell &shell)
{
    try {
        std::shared_ptr<AppWindow> window = shell.mainWindow();
        if (!window && shell.services().windows) {
            window = shell.services().windows->currentWindow();
            if (!window) {
                const auto all = shell.services().windows->windows();
                if (!all.isEmpty())
                    window = all.first();
            }
        }
        if (!window)
            return;
        if (!shell.mainWindow())
            shell.setMainWindow(window);
        if (window->isMinimized())
            window->restore();
        window->show();
        window->focus();
    } catch (...) {
        // A window that cannot be shown leaves the user where they were.
    }
}

} // namespace

QString trayMenuTitle(const QString &title)
{
    QString clean;
    clean.reserve(title.size());
    bool pendingSpace = false;
    for (const char32_t c : title.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (c == U'\t' || c == U'\n' || c == U'\r' || QChar::isSpace(c)) {
            pendingSpace = !clean.isEmpty();
            continue;
        }
        if (category == QChar::Other_Control || category == QChar::Other_Format || isHiddenFormatting(c)) {
            // Joiners inside emoji sequences are kept: they only join.
            if (c != 0x200D)
                continue;
        }
        if (pendingSpace) {
            clean += u' ';
            pendingSpace = false;
        }
        clean += QString::fromUcs4(&c, 1);
    }
    const QList<uint> points = clean.toUcs4();
    if (points.size() <= trayTitleLength)
        return clean;
    QString cut = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), trayTitleLength - 1);
    return cut.trimmed() + QStringLiteral("…");
}

DesktopShell::DesktopShell(Services services) : _services(std::move(services))
{
    if (!_services.exitProcess)
        _services.exitProcess = [](int status) { QCoreApplication::exit(status); };
}

DesktopShell::~DesktopShell() = default;

DesktopBridge::DesktopBridge(DesktopShell &shell, Callbacks callbacks) : _shell(shell), _callbacks(std::move(callbacks))
{
    _initWindows();
}

DesktopBridge::~DesktopBridge()
{
    *_alive = false;
}

QCoro::Task<QString> DesktopBridge::getSupportDirectory() const
{
    co_return korvanta::getSupportDirectory();
}

void DesktopBridge::_initWindows()
{
    if (!_shell._trayHeld)
        _shell._setUpTray();
}

bool DesktopShell::releaseTray()
{
    if (!std::exchange(_trayHeld, false))
        return false;
    _setUpTray();
    return true;
}

void DesktopShell::_setUpTray()
{
    if (_setUpStarted)
        return;
    _setUpStarted = true;
    const auto &tray = _services.tray;
    if (!tray)
        return;
    try {
        std::unique_ptr<TrayIcon> icon = tray->createIcon();
        if (!icon)
            throw std::runtime_error("this session cannot show a tray icon");
        _trayIcon = std::move(icon);
        TrayIcon &trayIcon = *_trayIcon;
        try {
            if (_services.logoPath.isEmpty())
                throw std::runtime_error("no logo");
            trayIcon.setImage(_services.logoPath);
        } catch (...) {
            // The icon then shows the desktop's placeholder; the tray still works.
        }
        trayIcon.setToolTip(defaultTitle);
        trayIcon.setVisible(true);
        trayIcon.setOnClick([this] { showWindowOf(*this); });
    } catch (...) {
        qCWarning(desktopLog).noquote() << failurePrefix(u"Tray init failed: ", u"Windows tray init failed: ")
                                               + describe(std::current_exception());
    }
}

void DesktopBridge::updateMenuBar(int count, const QList<DesktopMenuBarItem> &items,
                                  const QMap<QString, QString> &labels)
{
    TrayIcon *icon = _shell._trayIcon.get();
    if (!icon)
        return;
    _lastMenu = MenuState{count, items, labels};
    try {
        const QString title = labelOr(labels, QStringLiteral("appTitle"), defaultTitle);
        icon->setToolTip(count < 1 ? title : QStringLiteral("%1 (%2)").arg(title).arg(count));

        // Clicks can come after this bridge is gone (the menu outlives it).
        const std::weak_ptr<bool> alive = _alive;
        auto guarded = [this, alive](auto action) {
            return [this, alive, action] {
                if (alive.lock())
                    action();
            };
        };
        const auto showThen = [this](std::function<void()> then) {
            return [this, then] {
                showMainWindow();
                if (then)
                    then();
            };
        };

        QList<TrayMenuEntry> entries;
        const auto add = [&](const QString &key, const QString &label, char32_t glyph, std::function<void()> onClick) {
            entries.append(
                {.key = key, .label = label, .icon = _trayGlyphOrNone(glyph), .onClick = std::move(onClick)});
        };
        const auto separator = [&](const QString &key) { entries.append({.key = key, .separator = true}); };

        add(QStringLiteral("title"), count > 0 ? QStringLiteral("%1 — %2").arg(title).arg(count) : title,
            TrayGlyph::bellOutline, guarded(showThen({})));
        add(QStringLiteral("quickAdd"),
            labelOr(labels, QStringLiteral("quickAdd"), QStringLiteral("Быстрое напоминание…")),
            TrayGlyph::plusInCircle, guarded([this] { showMainWindow(true); }));
        separator(QStringLiteral("separator:reminders"));
        const QString overdue = labelOr(labels, QStringLiteral("overdue"), QStringLiteral("Overdue"));
        for (const DesktopMenuBarItem &item : items) {
            // The text glyph too: a panel may draw a menu without its icons.
            const QString label = (item.isOverdue ? overdue + QStringLiteral(": ") : QString())
                                  + QStringLiteral("%1 (%2)").arg(trayMenuTitle(item.title), item.detail)
                                  + (item.isRecurring ? QStringLiteral(" \u21BB") : QString());
            const qint64 id = item.id;
            const char32_t glyph = item.isOverdue     ? TrayGlyph::exclamationCircle
                                   : item.isRecurring ? TrayGlyph::repeat
                                                      : TrayGlyph::bellOutline;
            add(QStringLiteral("reminder:%1").arg(id), label, glyph, guarded(showThen([this, id] {
                    if (_callbacks.onOpenReminder)
                        _callbacks.onOpenReminder(id);
                })));
            if (_shell._buttonsInTray.contains(id)) {
                const std::pair<QString, QString> buttons[] = {{_doneLabel, QStringLiteral("ACTION_DONE")},
                                                               {_snooze10mLabel, QStringLiteral("ACTION_SNOOZE_10M")},
                                                               {_snooze1hLabel, QStringLiteral("ACTION_SNOOZE_1H")}};
                for (const auto &[buttonLabel, action] : buttons) {
                    entries.append({.key = QStringLiteral("reminder:%1:%2").arg(id).arg(action),
                                    .label = QStringLiteral("    ") + buttonLabel,
                                    .onClick = guarded([this, id, action] {
                                        if (_callbacks.onReminderAction)
                                            _callbacks.onReminderAction(id, action);
                                    })});
                }
            }
        }
        const QString more = labels.value(QStringLiteral("more"));
        if (!more.isEmpty())
            add(QStringLiteral("more"), more, TrayGlyph::threeDots, guarded(showThen({})));
        separator(QStringLiteral("separator:commands"));
        add(QStringLiteral("settings"), labelOr(labels, QStringLiteral("settings"), QStringLiteral("Настройки")),
            TrayGlyph::gear, guarded(showThen([this] {
                if (_callbacks.onOpenSettings)
                    _callbacks.onOpenSettings();
            })));
        // A program its package manager updates has no update command.
        if (_callbacks.onCheckForUpdates) {
            add(QStringLiteral("checkUpdates"),
                labelOr(labels, QStringLiteral("checkUpdates"), QStringLiteral("Проверить обновления…")),
                TrayGlyph::arrowDownCircle, guarded(showThen([this] { _callbacks.onCheckForUpdates(); })));
        }
        add(QStringLiteral("quit"), labelOr(labels, QStringLiteral("quitApp"), QStringLiteral("Выйти")),
            TrayGlyph::power, guarded([this] { quitApp(); }));
        icon->setMenu(entries);
    } catch (...) {
        qCWarning(desktopLog).noquote() << failurePrefix(u"updateMenuBar error: ", u"Windows updateMenuBar error: ")
                                               + describe(std::current_exception());
    }
}

QImage DesktopBridge::_trayGlyphOrNone(char32_t glyph)
{
    try {
        return _trayGlyph(glyph);
    } catch (...) {
        // The line works without its glyph; the next update tries again.
        return {};
    }
}

QImage DesktopBridge::_trayGlyph(char32_t glyph)
{
    // Text can only be laid out with a GUI application's font database.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const bool dark = _shell._services.colorScheme && _shell._services.colorScheme->prefersDark();
    const QString key = QStringLiteral("%1:%2").arg(static_cast<uint>(glyph)).arg(dark ? u'd' : u'l');
    const auto cached = _shell._trayGlyphs.constFind(key);
    if (cached != _shell._trayGlyphs.constEnd())
        return *cached;

    QFont font(_shell._services.glyphFontFamily);
    font.setPixelSize(20);
    const QString text = QString::fromUcs4(&glyph, 1);
    const QFontMetricsF metrics(font);
    // Without the icon font another font stands in and draws a box: the
    // line goes without its glyph, and nothing is kept, so the next update
    // draws it once the font is there.
    if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) != 0 || !metrics.inFontUcs4(glyph))
        return {};
    const QSizeF laidOut(metrics.horizontalAdvance(text), metrics.height());

    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(dark ? 0xFFF2F2F2u : 0xFF1F1F1Fu));
        painter.setLayoutDirection(Qt::LeftToRight);
        const QPointF topLeft((32 - laidOut.width()) / 2, (32 - laidOut.height()) / 2);
        painter.drawText(topLeft + QPointF(0, metrics.ascent()), text);
    }
    _shell._trayGlyphs.insert(key, image);
    return image;
}

void DesktopBridge::showMainWindow(bool focusComposer)
{
    showWindowOf(_shell);
    if (focusComposer && _callbacks.onFocusComposer)
        _callbacks.onFocusComposer();
}

void DesktopBridge::quitApp()
{
    try {
        if (auto window = _shell._mainWindow)
            window->hide();
    } catch (...) {
    }
    try {
        if (_shell._trayIcon)
            _shell._trayIcon->setVisible(false);
    } catch (...) {
    }
    _shell._services.exitProcess(0);
}

QCoro::Task<bool> DesktopBridge::requestNotificationPermission()
{
    if (_notificationsReady)
        co_return true;
    DesktopShell &shell = _shell;
    const std::shared_ptr<NotificationService> service = shell._services.notifications;
    const std::weak_ptr<bool> alive = _alive;
    try {
        if (!service)
            throw std::runtime_error("no notification service on this desktop");
        DesktopShell *route = &shell;
        const bool ready = co_await service->initialise(defaultTitle, [route](const NotificationResponse &response) {
            if (route->_responseRoute)
                route->_responseRoute(response);
        });
        if (!alive.lock())
            co_return false;
        _notificationsReady = ready;
        if (ready) {
            shell._lastInitError.clear();
            shell._responseRoute = [this, alive](const NotificationResponse &response) {
                if (alive.lock())
                    _handleNotificationResponse(response);
            };
        }
        co_return ready;
    } catch (...) {
        logOnce(shell._lastInitError, failurePrefix(u"Notification init error: ", u"Windows notification init error: "),
                describe(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<bool> DesktopBridge::showNotification(qint64 id, QString title, QString body,
                                                  std::optional<QString> subtitle, bool playSound)
{
    DesktopShell &shell = _shell;
    const std::shared_ptr<NotificationService> service = shell._services.notifications;
    const std::weak_ptr<bool> alive = _alive;
    try {
        co_await requestNotificationPermission();
        if (!alive.lock())
            co_return false;
        NotificationRequest request;
        request.id = id;
        request.title = title;
        request.body = subtitle && !subtitle->isEmpty() ? *subtitle + u'\n' + body : body;
        request.payload = QString::number(id);
        request.buttons = {{_doneLabel, QStringLiteral("ACTION_DONE")},
                           {_snooze10mLabel, QStringLiteral("ACTION_SNOOZE_10M")},
                           {_snooze1hLabel, QStringLiteral("ACTION_SNOOZE_1H")}};
        request.openLabel = _openLabel;
        request.playSound = playSound;
        if (!service)
            throw std::runtime_error("no notification service on this desktop");
        co_await service->show(std::move(request));
        shell._lastShowError.clear();
        if (alive.lock())
            _setButtonsInTray(id, service->buttonsInTrayMenu());
        co_return true;
    } catch (...) {
        logOnce(shell._lastShowError, failurePrefix(u"showNotification error: ", u"Windows showNotification error: "),
                describe(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<QList<qint64>> DesktopBridge::settleLeftoverNotifications(std::function<bool(qint64)> stillWanted)
{
    const std::shared_ptr<NotificationService> service = _shell._services.notifications;
    const std::weak_ptr<bool> alive = _alive;
    if (!service || !co_await requestNotificationPermission() || !alive.lock())
        co_return {};
    try {
        co_return co_await service->settleLeftovers(std::move(stillWanted));
    } catch (...) {
        // What cannot be settled stays on screen, where the user can close it.
        co_return {};
    }
}

QCoro::Task<void> DesktopBridge::dismissNotification(qint64 id)
{
    const std::shared_ptr<NotificationService> service = _shell._services.notifications;
    if (!service)
        co_return;
    _setButtonsInTray(id, false);
    try {
        co_await service->cancel(id);
    } catch (...) {
        // Nothing shown, or the desktop forgot it already: either way it is gone.
    }
}

void DesktopBridge::_setButtonsInTray(qint64 id, bool inTray)
{
    const bool was = _shell._buttonsInTray.contains(id);
    if (was == inTray)
        return;
    if (inTray)
        _shell._buttonsInTray.insert(id);
    else
        _shell._buttonsInTray.remove(id);
    if (_lastMenu)
        updateMenuBar(_lastMenu->count, _lastMenu->items, _lastMenu->labels);
}

void DesktopBridge::updateActionLabels(const QString &done, const QString &snooze10m, const QString &snooze1h,
                                       const QString &open)
{
    _doneLabel = done;
    _snooze10mLabel = snooze10m;
    _snooze1hLabel = snooze1h;
    _openLabel = open;
}

void DesktopBridge::_handleNotificationResponse(const NotificationResponse &response)
{
    static const QRegularExpression wholeDecimal(QStringLiteral("^[+-]?[0-9]+$"));
    std::optional<qint64> id;
    if (wholeDecimal.match(response.payload).hasMatch()) {
        bool ok = false;
        const qint64 parsed = response.payload.toLongLong(&ok);
        if (ok)
            id = parsed;
    }
    if (id && response.actionId && !response.actionId->isEmpty()) {
        if (_callbacks.onReminderAction)
            _callbacks.onReminderAction(*id, *response.actionId);
        return;
    }
    showMainWindow();
    if (id && _callbacks.onOpenReminder)
        _callbacks.onOpenReminder(*id);
}

} // namespace korvanta
