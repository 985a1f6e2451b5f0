/*
 * Turns controller changes, clock ticks and window keys into the on-screen state that QML binds
 * to. Changes in the lists, the settings and the sync state lead to two recomputations, one for
 * the status counts and one for the frame's texts, and both signal only when their result differs.
 * Keys enter through an event filter on the attached window, where shortcuts are tried before
 * Escape and typing forward. Steps that need a drawn frame wait for the window's next swap.
 * Reveals and scrolls share a counter that makes older scrolls stale, and the minute timer runs
 * while the window is shown.
 */
#include "app/screen/home_screen_model.h"

#include "app/app_controller.h"
#include "i18n/app_strings.h"
#include "nlp/format_when.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <limits>

namespace korvanta {

namespace {

/// The key on the keyboard, whatever it types: repeats and the release of a
/// key whose press the screen took are matched by it.
quint32 physicalKey(const QKeyEvent *event)
{
    // The scan code stays the same when Shift is let go between press and release, while key() can
    // change, as from ? to /. The key code serves only where the platform gives no scan code.
    return event->nativeScanCode() != 0 ? event->nativeScanCode() : static_cast<quint32>(event->key());
}

/// A character that may be typed forward into the composer: printable, not
/// a space, not DEL, not from the private-use area (icon fonts, function
/// keys on some platforms).
bool isForwardableCharacter(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Converting to code points keeps a character outside the 16-bit range, such as an emoji, as
    // one value instead of two surrogates. Only the first code point is tested; handleKeyDown then
    // appends the whole text.
    const char32_t first = text.toUcs4().value(0);
    return first > 0x20 && first != 0x7F && !(first >= 0xE000 && first <= 0xF8FF);
}

// Matches by class name because these Qt Quick classes have no public header. inherits also
// accepts derived classes, so the text fields and text areas of Qt Quick Controls count too. The
// item must not be null.
bool isTextField(const QQuickItem *item)
{
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

} // namespace

// The controller must not be null here, since its four models are read at once. Later uses go
// through a guarded pointer and check it, because the controller may be gone by then.
HomeScreenModel::HomeScreenModel(KorvantaAppState *app, Clock clock, QObject *parent)
    : QObject(parent), _app(app), _clock(std::move(clock)), _activeList(app->activeModel()),
      _completedList(app->completedModel()), _trashList(app->trashModel()), _notesList(app->notesModel())
{
    ReminderListModel *active = app->activeModel();
    connect(active, &QAbstractItemModel::rowsInserted, this, &HomeScreenModel::updateStatus);
    connect(active, &QAbstractItemModel::rowsRemoved, this, &HomeScreenModel::updateStatus);
    connect(active, &QAbstractItemModel::rowsMoved, this, &HomeScreenModel::updateStatus);
    connect(active, &QAbstractItemModel::modelReset, this, &HomeScreenModel::updateStatus);
    // A changed due time can move a reminder from later to today without any row coming or going,
    // so the counts follow data changes as well.
    connect(active, &QAbstractItemModel::dataChanged, this, &HomeScreenModel::updateStatus);
    connect(app->notesModel(), &ReminderListModel::countChanged, this, &HomeScreenModel::updateStatus);
    // The tab labels and the trash tooltip carry counts, so these three lists rebuild the texts.
    // The notes count appears only in the status tooltip.
    for (ReminderListModel *model : {app->activeModel(), app->completedModel(), app->trashModel()})
        connect(model, &ReminderListModel::countChanged, this, &HomeScreenModel::updateStrings);
    connect(app, &KorvantaAppState::settingsChanged, this, [this] {
        updateStatus();
        updateStrings();
    });
    connect(app, &KorvantaAppState::syncSnapshotChanged, this, &HomeScreenModel::updateStrings);
    // A request that comes before the first frame is dropped here; markReady picks it up from the
    // controller's revealId.
    connect(app, &KorvantaAppState::revealRequested, this, [this](qint64 id, int) {
        if (_ready)
            revealReminder(id);
    });
    connect(app, &KorvantaAppState::focusComposerRequested, this, &HomeScreenModel::openComposerRequested);

    // One wake-up a minute, on the minute: a coarse timer could fire
    // seconds early and show the minute that is ending.
    _refreshTimer.setSingleShot(true);
    _refreshTimer.setTimerType(Qt::PreciseTimer);
    // The timer is single-shot and armed anew from the clock after each refresh, so delays do not
    // add up and a changed system clock is followed from the next firing on.
    connect(&_refreshTimer, &QTimer::timeout, this, [this] {
        refresh();
        scheduleRefresh();
    });
    _toastTimer.setSingleShot(true);
    _toastTimer.setInterval(toastMs);
    connect(&_toastTimer, &QTimer::timeout, this, [this] {
        _toast.clear();
        emit toastChanged();
    });

    updateStatus();
    updateStrings();
}

HomeScreenModel::~HomeScreenModel()
{
    // Scrolls in flight see a stale token and stop.
    ++_revealToken;
}

QString HomeScreenModel::tabName() const
{
    switch (_tab) {
    case HomeTab::completed: return QStringLiteral("completed");
    case HomeTab::trash: return QStringLiteral("trash");
    case HomeTab::active: break;
    }
    return QStringLiteral("active");
}

void HomeScreenModel::setSearchText(const QString &text)
{
    // Stopping on an equal value, here and in the other setters, keeps a two-way binding in QML
    // from signalling in circles.
    if (text == _searchText)
        return;
    _searchText = text;
    // All four filters get the query, not just those of the visible tab, so a tab switch shows
    // filtered rows at once. They are set before the signal, so its handlers already see the new
    // rows.
    for (ReminderFilterModel *list : {&_activeList, &_completedList, &_trashList, &_notesList})
        list->setQuery(text);
    emit searchTextChanged();
}

void HomeScreenModel::setExpandedCardId(qint64 id)
{
    if (id == _expandedCardId)
        return;
    _expandedCardId = id;
    emit expandedCardIdChanged();
}

void HomeScreenModel::setComposerText(const QString &text)
{
    if (text == _composerText)
        return;
    _composerText = text;
    emit composerTextChanged();
}

void HomeScreenModel::setComposerOpen(bool open)
{
    if (open == _composerOpen)
        return;
    _composerOpen = open;
    emit composerOpenChanged();
}

void HomeScreenModel::setOverlayOpen(bool open)
{
    if (open == _overlayOpen)
        return;
    _overlayOpen = open;
    emit overlayOpenChanged();
}

void HomeScreenModel::attachWindow(QQuickWindow *window)
{
    // The previous window has to lose both the filter and the visibility connection, or its keys
    // and its hiding would still drive this screen.
    if (_window)
        _window->removeEventFilter(this);
    disconnect(_windowShown);
    _window = window;
    if (window) {
        window->installEventFilter(this);
        // visibleChanged comes inside the show call, before the first frame:
        // the frame shows the refreshed texts.
        _windowShown = connect(window, &QWindow::visibleChanged, this, &HomeScreenModel::setShown);
    }
    // A window that is already visible sends no visibleChanged, so its state is read once here. A
    // null window counts as hidden and stops the refreshes.
    setShown(window && window->isVisible());
}

void HomeScreenModel::setRefreshPeriod(std::chrono::milliseconds period)
{
    // scheduleRefresh divides by the period, so it must never be zero or negative.
    _refreshPeriod = std::max(period, std::chrono::milliseconds(1));
    // Starting an active timer restarts it, so the new period applies at once. While hidden the
    // period is only stored, and setShown arms the timer with it later.
    if (_refreshTimer.isActive())
        scheduleRefresh();
}

void HomeScreenModel::setShown(bool shown)
{
    if (shown == _shown)
        return;
    _shown = shown;
    if (shown) {
        // What was hidden for a while shows the minutes that went by.
        refresh();
        scheduleRefresh();
    } else {
        _refreshTimer.stop();
    }
    emit shownChanged();
}

void HomeScreenModel::scheduleRefresh()
{
    const qint64 period = _refreshPeriod.count();
    // The double modulo keeps the remainder in 0 to period - 1 even for a negative clock. With a
    // period of 60000 ms, a clock of 125000 gives 5000, so the timer waits 55000 ms; a clock of
    // exactly 120000 gives 0 and waits a full period, never 0 ms.
    const qint64 intoPeriod = ((_clock() % period) + period) % period;
    _refreshTimer.start(std::chrono::milliseconds(period - intoPeriod));
}

void HomeScreenModel::selectTab(const QString &tab)
{
    if (tab == QLatin1String("completed"))
        setTab(HomeTab::completed);
    else if (tab == QLatin1String("trash"))
        setTab(HomeTab::trash);
    else
        setTab(HomeTab::active);
}

void HomeScreenModel::toggleTrash()
{
    setTab(_tab == HomeTab::trash ? HomeTab::active : HomeTab::trash);
    collapseCard();
}

void HomeScreenModel::openSearch()
{
    setSearchOpen(true);
    // The open state is signalled first, so QML has a frame in which to bring the field up before
    // it is asked to take the focus.
    afterNextFrame([this] { emit focusSearchRequested(); });
}

void HomeScreenModel::closeSearch()
{
    setSearchOpen(false);
    setSearchText(QString());
    emit focusComposerRequested();
}

void HomeScreenModel::toggleSearch()
{
    if (_searchOpen)
        closeSearch();
    else
        openSearch();
}

void HomeScreenModel::collapseCard()
{
    setExpandedCardId(0);
}

// Takes at most one step a call, from the topmost layer down. On the trash tab with a search open
// and a card expanded, the first call closes the search, the second collapses the card and the
// third returns to the active tab.
bool HomeScreenModel::goBack()
{
    if (_composerOpen) {
        setComposerOpen(false);
        return true;
    }
    if (_searchOpen) {
        closeSearch();
        return true;
    }
    if (_expandedCardId != 0) {
        collapseCard();
        return true;
    }
    if (_tab == HomeTab::active) {
        // With nothing left to undo, the false result travels back through handleKeyDown to the
        // event filter, and the key goes on to the window.
        if (_composerText.isEmpty())
            return false;
        setComposerText(QString());
        return true;
    }
    setTab(HomeTab::active);
    return true;
}

void HomeScreenModel::reportComposerHeight(qreal height)
{
    // The tolerance absorbs rounding in layouts: from 60, a report of 60.4 is ignored and 61 is
    // taken. The comparison is with the stored height, so small steps in one direction are taken
    // once they add up to more than 0.5.
    if (_composerOpen || qAbs(height - _composerHeight) <= 0.5)
        return;
    _composerHeight = height;
    emit composerHeightChanged();
}

void HomeScreenModel::markReady()
{
    // exchange sets the flag and returns its old value, so a repeated call does not replay the
    // reveal.
    if (std::exchange(_ready, true))
        return;
    emit readyChanged();
    if (_app && _app->revealId() != 0)
        revealReminder(_app->revealId());
}

int HomeScreenModel::requestScroll(qint64 id, bool minimal)
{
    // The token must change before the signal goes out: scrolls already running then fail
    // isTokenCurrent, and the new one is sent with the current token.
    bumpToken();
    emit scrollToReminderRequested(id, _revealToken, minimal);
    return _revealToken;
}

void HomeScreenModel::refresh()
{
    updateStatus();
    updateStrings();
    emit refreshed();
}

void HomeScreenModel::showToast(const QString &icon, const QString &text, const QString &tone)
{
    // The sequence number makes two toasts with the same text differ, so QML can tell the second
    // from the first.
    _toast = {
        {QStringLiteral("seq"), ++_toastSeq},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("text"), text},
        {QStringLiteral("tone"), tone.isEmpty() ? QStringLiteral("accent") : tone},
    };
    // start restarts a running timer, so a toast that replaces another gets its full time.
    _toastTimer.start();
    emit toastChanged();
}

bool HomeScreenModel::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the delivery, so a key taken here never reaches the focused item.
    if (watched == _window && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return handleKeyEvent(static_cast<QKeyEvent *>(event));
    return QObject::eventFilter(watched, event);
}

bool HomeScreenModel::handleKeyEvent(QKeyEvent *event)
{
    const quint32 key = physicalKey(event);
    if (event->type() == QEvent::KeyRelease) {
        // X11 reports a held key as release/press pairs flagged as repeats;
        // only the real release ends the key.
        if (event->isAutoRepeat())
            return _pressedKeys.contains(key);
        // remove tells whether the press was recorded, so a release is taken exactly when its
        // press was, and items never see half of a key stroke taken here.
        return _pressedKeys.remove(key);
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // Repeats of a taken key are swallowed without acting: a held letter is appended once, and a
    // held Escape makes only one step back.
    if (event->isAutoRepeat() && _pressedKeys.contains(key))
        return true;
    if (handleShortcut(event))
        return true;
    if (!handleKeyDown(event))
        return false;
    _pressedKeys.insert(key);
    return true;
}

bool HomeScreenModel::handleShortcut(QKeyEvent *event)
{
    if (_overlayOpen)
        return false;
    // Control and Meta both count, but Alt or Shift rules the shortcut out. This also keeps out
    // AltGr, which Windows reports as Ctrl+Alt. The focus is not looked at, so the shortcuts work
    // inside text fields too.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (mods == Qt::NoModifier || (event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier)))
        return false;
    switch (event->key()) {
    case Qt::Key_N: emit openComposerRequested(); return true;
    case Qt::Key_F: toggleSearch(); return true;
    case Qt::Key_Comma:
        if (_app)
            _app->openSettings();
        return true;
    default: return false;
    }
}

bool HomeScreenModel::handleKeyDown(QKeyEvent *event)
{
    if (_overlayOpen)
        return false;
    if (event->key() == Qt::Key_Escape)
        return goBack();
    const QString text = event->text();
    if (!isForwardableCharacter(text))
        return false;
    if (event->modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    // A focused text field normally gets its own keys. During typing forward the check is skipped,
    // because the composer may already have the focus while keys are still being collected here.
    if (!_typingForward && focusInTextField())
        return false;
    setComposerText(_composerText + text);
    emit composerCursorToEndRequested();
    // Only the first character starts the handover; those that follow are just appended until it
    // ends.
    if (!_typingForward)
        startTypingForward();
    return true;
}

bool HomeScreenModel::focusInTextField() const
{
    if (!_window)
        return false;
    // The focus item may lie inside a text control, so its ancestors are checked as well.
    for (const QQuickItem *item = _window->activeFocusItem(); item; item = item->parentItem()) {
        if (isTextField(item))
            return true;
    }
    return false;
}

void HomeScreenModel::startTypingForward()
{
    setTypingForward(true);
    // The composer takes the focus on the next turn of the event loop, and
    // typing forward lasts until a frame has shown it: keys pressed in
    // between still arrive here and are appended in order.
    QTimer::singleShot(0, this, [this] {
        collapseCard();
        emit focusComposerRequested();
        afterNextFrame([this] {
            setTypingForward(false);
            emit composerCursorToEndRequested();
        });
    });
}

void HomeScreenModel::afterNextFrame(std::function<void()> action)
{
    // A hidden window swaps no frames, so the action would wait indefinitely; the next turn of the
    // event loop stands in for the frame.
    if (!_window || !_window->isVisible()) {
        QTimer::singleShot(0, this, std::move(action));
        return;
    }
    // frameSwapped comes from the render thread: a second frame may already
    // be queued when the first is handled, so the action is guarded too.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(_window, &QQuickWindow::frameSwapped, this, [connection, action = std::move(action)] {
        // disconnect succeeds only once for a connection, so a second queued call finds it gone
        // and returns without running the action again.
        if (!QObject::disconnect(*connection))
            return;
        action();
    });
    // An idle scene draws nothing, so a frame is requested; otherwise the swap might not come.
    _window->update();
}

void HomeScreenModel::revealReminder(qint64 id)
{
    if (!_app)
        return;
    // The list is looked up before anything is changed, so an unknown id leaves the tab and the
    // search as they are. Notes belong to the active tab.
    std::optional<HomeTab> found;
    if (_app->activeModel()->rowOf(id) >= 0 || _app->notesModel()->rowOf(id) >= 0)
        found = HomeTab::active;
    else if (_app->completedModel()->rowOf(id) >= 0)
        found = HomeTab::completed;
    else if (_app->trashModel()->rowOf(id) >= 0)
        found = HomeTab::trash;
    if (!found)
        return;
    // The filter could hide the card that is to be shown. The text is tested apart from the open
    // flag because QML can set it while the search is closed.
    if (_searchOpen || !_searchText.isEmpty()) {
        setSearchText(QString());
        emit focusComposerRequested();
    }
    setSearchOpen(false);
    setTab(*found);
    setExpandedCardId(id);
    // The scroll comes last, after the filter, tab and expanded card are set, so it aims at the
    // list as it will be shown.
    requestScroll(id, false);
}

void HomeScreenModel::setTab(HomeTab tab)
{
    if (tab == _tab)
        return;
    _tab = tab;
    emit tabChanged();
}

void HomeScreenModel::setSearchOpen(bool open)
{
    if (open == _searchOpen)
        return;
    _searchOpen = open;
    emit searchOpenChanged();
}

void HomeScreenModel::setTypingForward(bool on)
{
    if (on == _typingForward)
        return;
    _typingForward = on;
    emit typingForwardChanged();
}

void HomeScreenModel::bumpToken()
{
    ++_revealToken;
    emit revealTokenChanged();
}

void HomeScreenModel::updateStatus()
{
    if (!_app)
        return;
    const AppLang lang = _app->settings().lang;
    const AppStrings strings = AppStrings::of(lang);
    const qint64 now = _clock();
    const QDateTime nowLocal = QDateTime::fromMSecsSinceEpoch(now);
    // The start of the next local day is asked for instead of adding 24 hours, because days with a
    // clock change are shorter or longer. At 23:30, a reminder for 23:45 counts as today and one
    // for 00:00 as later.
    const qint64 tomorrow = nowLocal.date().addDays(1).startOfDay().toMSecsSinceEpoch();
    int overdue = 0;
    int today = 0;
    int later = 0;
    std::optional<qint64> next;
    for (const Reminder &reminder : _app->activeModel()->reminders()) {
        // A reminder due at this very moment is already overdue. Overdue ones skip the rest, so
        // the next due time is always in the future.
        if (reminder.dueAt <= now) {
            ++overdue;
            continue;
        }
        if (reminder.dueAt < tomorrow)
            ++today;
        else
            ++later;
        if (!next || reminder.dueAt < *next)
            next = reminder.dueAt;
    }
    const int notes = _app->notesModel()->count();

    QStringList lines;
    if (overdue > 0)
        lines << strings.statusOverdue(overdue);
    if (today > 0)
        lines << strings.statusToday(today);
    if (later > 0)
        lines << strings.statusLater(later);
    if (notes > 0)
        lines << strings.statusNotes(notes);
    if (next)
        lines << strings.statusNext(formatWhen(QDateTime::fromMSecsSinceEpoch(*next), lang, nowLocal).relative);
    const QString tooltip = lines.isEmpty() ? strings.pick(QStringLiteral("Всё сделано"), QStringLiteral("All clear"),
                                                           QStringLiteral("Tout est fait"))
                                            : lines.join(u'\n');

    // The notes count and the next due time are compared through the tooltip, whose text can
    // change while the three counts stay the same.
    if (overdue == _overdue && today == _today && later == _later && tooltip == _statusTooltip)
        return;
    _overdue = overdue;
    _today = today;
    _later = later;
    _statusTooltip = tooltip;
    emit statusChanged();
}

void HomeScreenModel::updateStrings()
{
    if (!_app)
        return;
    const AppStrings s = AppStrings::of(_app->settings().lang);
    const auto pick = [&s](const char *ru, const char *en, const char *fr) {
        return s.pick(QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(fr));
    };
    const auto counted = [](const QString &label, int count) {
        // A label of Active and a count of 3 give "Active (3)". The active and completed tabs show
        // a zero too, while the trash gets a number only when it holds something.
        return QStringLiteral("%1 (%2)").arg(label).arg(count);
    };
    const int trashCount = _app->trashModel()->count();
    QString trash = pick("Корзина", "Trash", "Corbeille");
    if (trashCount > 0)
        trash = counted(trash, trashCount);

    QString syncTooltip;
    const SyncSnapshot &sync = _app->syncSnapshot();
    switch (sync.phase) {
    case SyncPhase::disabled:
        syncTooltip = pick("Синхронизация выключена", "Sync disabled", "Synchro désactivée");
        break;
    case SyncPhase::syncing: syncTooltip = pick("Синхронизация…", "Syncing…", "Synchronisation…"); break;
    case SyncPhase::synced: {
        // The stored sync time is turned into local time for display; without one, the current
        // clock time is shown.
        const QDateTime at =
            sync.lastSyncAt ? sync.lastSyncAt->toLocalTime() : QDateTime::fromMSecsSinceEpoch(_clock());
        syncTooltip = s.syncStatusOk(at.toString(QStringLiteral("HH:mm")));
        break;
    }
    case SyncPhase::error: syncTooltip = s.syncStatusError(sync.message.value_or(QStringLiteral("offline"))); break;
    }

    QVariantMap next{
        {QStringLiteral("title"), _app->title()},
        {QStringLiteral("activeTab"), counted(pick("Активные", "Active", "Actifs"), _app->activeModel()->count())},
        {QStringLiteral("completedTab"),
         counted(pick("Завершённые", "Completed", "Terminés"), _app->completedModel()->count())},
        {QStringLiteral("trashTooltip"), trash},
        {QStringLiteral("searchHint"), pick("Поиск напоминаний…", "Search reminders…", "Rechercher…")},
        {QStringLiteral("close"), pick("Закрыть", "Close", "Fermer")},
        // Names a screen reader gives the search and clear buttons.
        {QStringLiteral("search"), pick("Поиск", "Search", "Rechercher")},
        {QStringLiteral("clear"), pick("Очистить", "Clear", "Effacer")},
        {QStringLiteral("styleTooltip"),
         pick("Тема оформления и шрифт", "Visual theme & font", "Thème visuel et police")},
        {QStringLiteral("brightnessTooltip"), pick("Режим яркости", "Color mode", "Mode d’affichage")},
        {QStringLiteral("settingsTooltip"), pick("Настройки", "Settings", "Paramètres") + QStringLiteral(" (Ctrl+,)")},
        {QStringLiteral("syncTooltip"), syncTooltip},
        {QStringLiteral("styleClassic"), pick("✨ Классика (SF)", "✨ Classic (SF)", "✨ Classique (SF)")},
        {QStringLiteral("styleEditorial"),
         pick("📖 Редакция (Georgia)", "📖 Editorial (Georgia)", "📖 Éditorial (Georgia)")},
        {QStringLiteral("styleCyberMono"),
         pick("⌨️ Терминал (Menlo)", "⌨️ Terminal (Menlo)", "⌨️ Terminal (Menlo)")},
        {QStringLiteral("brightnessSystem"), pick("🖥 Авто", "🖥 Auto", "🖥 Auto")},
        {QStringLiteral("brightnessLight"), pick("☀️ Светлая", "☀️ Light", "☀️ Clair")},
        {QStringLiteral("brightnessDark"), pick("🌙 Тёмная", "🌙 Dark", "🌙 Sombre")},
    };
    // refresh runs this every minute, mostly with the same result; comparing the whole map spares
    // QML from evaluating every text binding again.
    if (next == _strings)
        return;
    _strings = next;
    emit stringsChanged();
}

} // namespace korvanta
