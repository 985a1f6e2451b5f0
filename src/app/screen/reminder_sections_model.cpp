/*
 * Turns the reminders of the tab in view into one flat list of rows (group headers, cards, an
 * empty-state row, a clear-trash row) and carries out what the user does to a card. Changes in the
 * lists, tab, expanded card or settings start a zero-delay timer; rebuild() then computes the rows
 * afresh, applies them as row-level changes and settles any waiting focus request. A clock refresh
 * replaces just the cards whose text has aged, unless a card changes group or the day ends.
 * Leaving cards are marked in _exiting first, and the controller is called once their animation
 * has had its time.
 */
#include "app/screen/reminder_sections_model.h"

#include "app/app_controller.h"
#include "app/screen/home_screen_model.h"
#include "desktop/ui_feedback.h"
#include "i18n/app_strings.h"
#include "nlp/format_when.h"
#include "nlp/local_calendar.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace korvanta {

namespace {

// Material Icons code points.
namespace icon {
// Each string holds one private-use character, which has a picture only in an icon font; in a text
// font it shows as a blank or a box.
const QString tick = QStringLiteral(u"\ue5ca");
const QString clock = QStringLiteral(u"\ue8b5");
const QString clockArrow = QStringLiteral(u"\ue923");
const QString twilight = QStringLiteral(u"\ue1c6");
const QString sun = QStringLiteral(u"\ue430");
const QString calendar = QStringLiteral(u"\ue878");
const QString calendarTick = QStringLiteral(u"\ue614");
const QString stickyNote = QStringLiteral(u"\uf1fc");
const QString rename = QStringLiteral(u"\ue9a2");
const QString binOutlined = QStringLiteral(u"\ue92e");
const QString bin = QStringLiteral(u"\ue872");
const QString restore = QStringLiteral(u"\ue938");
const QString deleteForever = QStringLiteral(u"\ue92b");
const QString snooze = QStringLiteral(u"\ue046");
const QString sweep = QStringLiteral(u"\uf0ff");
const QString repeat = QStringLiteral(u"\ue040");
const QString repeatOff = QStringLiteral(u"\ue041"); // "repeat one": the series stops at this one
} // namespace icon

// The texts must be given in the order Russian, English, French. They are decoded as UTF-8, since
// Latin-1 would garble the Cyrillic, the accents and the curly quotes.
QString tr3(const AppStrings &s, const char *ru, const char *en, const char *fr)
{
    return s.pick(QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(fr));
}

// The values double as indexes into the groups array in buildRows(), so a new one needs a larger
// array there, a place in the display loop, and a key and title below.
enum class Group { overdue, today, tomorrow, later, notes };

// The key is the same in every language and becomes part of the header row's identity, such as
// "header:today", so a language change rewrites the header's title without making it a different
// row.
QString groupKey(Group group)
{
    switch (group) {
    case Group::overdue: return QStringLiteral("overdue");
    case Group::today: return QStringLiteral("today");
    case Group::tomorrow: return QStringLiteral("tomorrow");
    case Group::later: return QStringLiteral("later");
    case Group::notes: break;
    }
    return QStringLiteral("notes");
}

// Case is adjusted by the callers: buildRows() puts headers in upper case, while cardRow()
// capitalises the overdue title for its label, so "overdue" serves both as "OVERDUE" and "Overdue
// ·".
QString groupTitle(const AppStrings &s, Group group)
{
    switch (group) {
    case Group::overdue: return tr3(s, "просрочено", "overdue", "en retard");
    case Group::today: return tr3(s, "Сегодня", "Today", "Aujourd’hui");
    case Group::tomorrow: return tr3(s, "Завтра", "Tomorrow", "Demain");
    case Group::later: return tr3(s, "Позже", "Later", "Plus tard");
    case Group::notes: break;
    }
    return tr3(s, "Заметки", "Notes", "Notes");
}

// The quotation marks are part of each string, so a caller that wants the bare sentence has to
// remove them.
QStringList samplePrompts(const AppStrings &s)
{
    return {
        tr3(s, "«завтра в 9 позвонить маме»", "“call mom tomorrow at 9”", "« appeler maman demain à 9 h »"),
        tr3(s, "«через 30 минут проверить почту»", "“check email in 30 minutes”",
            "« vérifier les mails dans 30 minutes »"),
        tr3(s, "«в пятницу вечером отчёт»", "“report on Friday evening”", "« rapport vendredi soir »"),
    };
}

QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

/// The rows of `list` as reminders, in the list's (filtered) order.
QList<Reminder> visibleReminders(ReminderFilterModel *list)
{
    QList<Reminder> out;
    // A proxy over any other kind of model, or over none, yields an empty list.
    const auto *source = qobject_cast<const ReminderListModel *>(list->sourceModel());
    if (!source)
        return out;
    const QList<Reminder> &all = source->reminders();
    out.reserve(list->rowCount());
    for (int row = 0; row < list->rowCount(); ++row) {
        // The search hides rows, so positions differ between the two models: if source row 1 of
        // three is filtered out, proxy row 1 maps to source row 2. A failed mapping gives row -1,
        // which the range check below skips.
        const int at = list->mapToSource(list->index(row, 0)).row();
        if (at >= 0 && at < all.size())
            out.append(all.at(at));
    }
    return out;
}

// The map's keys are a contract: activate() looks up "key", runAction() takes the toast's wording
// from "label", and the view gets the whole map through the actions role. Style and tone must be
// plain ASCII.
QVariantMap action(const QString &key, const QString &label, const char *style, const char *tone, const QString &glyph)
{
    return {
        {QStringLiteral("key"), key},
        {QStringLiteral("label"), label},
        {QStringLiteral("style"), QString::fromLatin1(style)},
        {QStringLiteral("tone"), QString::fromLatin1(tone)},
        {QStringLiteral("icon"), glyph},
    };
}

} // namespace

ReminderSectionsModel::ReminderSectionsModel(KorvantaAppState *app, HomeScreenModel *screen, UiFeedback *feedback,
                                             Clock clock, QObject *parent)
    : KeyedListModel(parent), _app(app), _screen(screen), _feedback(feedback), _clock(std::move(clock))
{
    // One reload touches several lists; the rows follow once they all have.
    _rebuildTimer.setSingleShot(true);
    // A zero interval fires once control is back in the event loop, after the code that is
    // changing the lists has finished.
    _rebuildTimer.setInterval(0);
    connect(&_rebuildTimer, &QTimer::timeout, this, &ReminderSectionsModel::rebuild);

    if (screen) {
        // All four lists are watched whatever tab is open. A change in a list that is not in view
        // leads to a rebuild with equal rows, and so to no row changes.
        for (ReminderFilterModel *list :
             {screen->activeList(), screen->notesList(), screen->completedList(), screen->trashList()}) {
            connect(list, &QAbstractItemModel::rowsInserted, this, &ReminderSectionsModel::scheduleRebuild);
            connect(list, &QAbstractItemModel::rowsRemoved, this, &ReminderSectionsModel::scheduleRebuild);
            connect(list, &QAbstractItemModel::rowsMoved, this, &ReminderSectionsModel::scheduleRebuild);
            connect(list, &QAbstractItemModel::dataChanged, this, &ReminderSectionsModel::scheduleRebuild);
            connect(list, &QAbstractItemModel::modelReset, this, &ReminderSectionsModel::scheduleRebuild);
            connect(list, &QAbstractItemModel::layoutChanged, this, &ReminderSectionsModel::scheduleRebuild);
        }
        connect(screen, &HomeScreenModel::tabChanged, this, &ReminderSectionsModel::scheduleRebuild);
        connect(screen, &HomeScreenModel::expandedCardIdChanged, this, &ReminderSectionsModel::scheduleRebuild);
        // The periodic refresh takes the cheaper path, which touches single cards where it can,
        // instead of scheduling a full rebuild.
        connect(screen, &HomeScreenModel::refreshed, this, &ReminderSectionsModel::refreshClockBound);
    }
    if (app)
        connect(app, &KorvantaAppState::settingsChanged, this, &ReminderSectionsModel::scheduleRebuild);
    // The first rows are built directly, so the model is filled before the event loop runs.
    rebuild();
}

// Pending exit actions are single-shot timers with this model as their
// context: they die with it and never reach a controller that is gone.
ReminderSectionsModel::~ReminderSectionsModel() = default;

int ReminderSectionsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant ReminderSectionsModel::data(const QModelIndex &index, int role) const
{
    if (!hasIndex(index.row(), index.column(), index.parent()))
        return {};
    const Row &row = _rows.at(index.row());
    // The key is kept beside the values, not among them, so it needs its own branch.
    if (role == RowKeyRole)
        return row.key;
    // A role that the row's kind does not set gives an invalid variant; a header, for instance,
    // has no title or actions.
    return row.values.value(role);
}

QHash<int, QByteArray> ReminderSectionsModel::roleNames() const
{
    return {
        {RowKindRole, "rowKind"},
        {RowKeyRole, "rowKey"},
        {GroupKeyRole, "groupKey"},
        {GroupTitleRole, "groupTitle"},
        {GroupCountRole, "groupCount"},
        {EmptyKindRole, "emptyKind"},
        {EmptyTextRole, "emptyText"},
        {SamplePromptsRole, "samplePrompts"},
        {ClearTrashLabelRole, "clearTrashLabel"},
        {ReminderIdRole, "reminderId"},
        {TitleRole, "title"},
        {OriginTextRole, "originText"},
        {OriginLinkRole, "originLink"},
        {IsNoteRole, "isNote"},
        {IsTrashRole, "isTrash"},
        {IsCompletedRole, "isCompleted"},
        {OverdueRole, "overdue"},
        {SoonRole, "soon"},
        {ExpandedRole, "expanded"},
        {FreshRole, "fresh"},
        {ExitKindRole, "exitKind"},
        {ExitDelayRole, "exitDelay"},
        {HighlightRole, "highlight"},
        {OverdueLabelRole, "overdueLabel"},
        {DueTextRole, "dueText"},
        {DueToneRole, "dueTone"},
        {RelativeTextRole, "relativeText"},
        {RepeatTextRole, "repeatText"},
        {RecurrenceTextRole, "recurrenceText"},
        {AdvancingRole, "advancing"},
        {ShowMetaRole, "showMeta"},
        {ActionsRole, "actions"},
        {CircleLabelRole, "circleLabel"},
        {SpokenStateRole, "spokenState"},
    };
}

// Brings pending changes in first, so the answer fits the reminders as they are now; this can emit
// model signals. The result is -1 for a reminder that is in another tab or hidden by the search.
int ReminderSectionsModel::rowOfReminder(qint64 id)
{
    flush();
    const QString key = QStringLiteral("card:%1").arg(id);
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        if (_rows[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

// Decides both whether a card presents its origin as a link and whether openOrigin() acts.
// Surrounding spaces and the case of the scheme do not matter; relative and malformed links are
// refused, and so is any scheme other than the three named here.
bool ReminderSectionsModel::isOpenableOrigin(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative())
        return false;
    const QString scheme = parsed.scheme().toLower();
    // A web link needs a host; a tg link is accepted on its scheme alone.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !parsed.host().isEmpty();
    return scheme == QLatin1String("tg");
}

// Runs a waiting rebuild now, for callers that look something up by id and cannot wait for the
// event loop. With nothing waiting it costs nothing.
void ReminderSectionsModel::flush()
{
    if (_rebuildTimer.isActive())
        rebuild();
}

// --- building the rows -----------------------------------------------------------

void ReminderSectionsModel::scheduleRebuild()
{
    // Starting a running timer merely restarts it, so ten changes in a row give one rebuild. The
    // active timer also serves as the mark that the rows are out of date, which flush(),
    // refreshClockBound() and requestFocus() test.
    _rebuildTimer.start();
}

void ReminderSectionsModel::rebuild()
{
    // Stopped before the rows change, so a slot that calls flush() during the row signals does not
    // start a second rebuild inside this one, and a change scheduled meanwhile starts the timer
    // again and is not lost.
    _rebuildTimer.stop();
    applyRows(buildRows());
    // Comes after the rows are in, so whoever receives the focus signal can find the card's row.
    resolvePendingFocus();
}

void ReminderSectionsModel::refreshClockBound()
{
    const qint64 now = _clock();
    // A full rebuild is needed when one is waiting anyway, or when the time has come at which a
    // card changes group or the day turns. Short of that, the set and order of the rows stay as
    // they are.
    if (_rebuildTimer.isActive() || now >= _structureUntil) {
        rebuild();
        return;
    }
    // Collected first because the loop below writes new limits into the same hash.
    QSet<qint64> stale;
    for (auto it = _clockBoundUntil.cbegin(); it != _clockBoundUntil.cend(); ++it) {
        if (it.value() <= now)
            stale.insert(it.key());
    }
    if (stale.isEmpty())
        return;
    // Ends as soon as the last aged card has been replaced. Rows without a reminder read as id 0
    // and are passed over.
    for (int row = 0; row < count() && !stale.isEmpty(); ++row) {
        const qint64 id = _rows[row].values.value(ReminderIdRole).toLongLong();
        if (!stale.remove(id))
            continue;
        // buildRows() fills _shown together with _clockBoundUntil, so the id is present and the
        // lookup does not insert an empty card.
        const ShownCard &card = _shown[id];
        replaceAt(row, cardRow(card.reminder, card.section, now));
        // The new limit is a real time: this card is still ahead of its due time, because reaching
        // that would have led to the full rebuild above.
        _clockBoundUntil.insert(id, clockBoundUntil(card.reminder, card.section, now));
    }
}

// Returns the moment from which a card built at `now` may look different. The maximum value means
// that the clock alone gives no reason to replace it.
qint64 ReminderSectionsModel::clockBoundUntil(const Reminder &reminder, Section section, qint64 now)
{
    // An overdue card shows no countdown, so it has nothing left to age.
    if (section != Section::active || reminder.dueAt <= now)
        return std::numeric_limits<qint64>::max();
    // The earlier of two moments wins: the relative text's next change, or the start of "soon". If
    // soonWithinMs were 30,000 and the card due at 100,000, soon would start at 70,001: at 70,000
    // exactly 30,000 ms remain, which is not yet less than the limit.
    qint64 until = now + formatRelativeStableForMs(reminder.dueAt - now);
    // Soon once less than soonWithinMs is left.
    if (const qint64 soonFrom = reminder.dueAt - soonWithinMs + 1; soonFrom > now)
        until = std::min(until, soonFrom);
    return until;
}

// Besides the rows, this refills _shown, _clockBoundUntil and _structureUntil, which must all
// describe the same build at the same `now`. Pointers into _shown are no longer valid after it.
QList<ReminderSectionsModel::Row> ReminderSectionsModel::buildRows()
{
    QList<Row> rows;
    _shown.clear();
    _clockBoundUntil.clear();
    _structureUntil = std::numeric_limits<qint64>::max();
    if (!_app || !_screen)
        return rows;
    const AppSettings &settings = _app->settings();
    const AppStrings s = AppStrings::of(settings.lang);
    const qint64 now = _clock();
    // The coming local midnight, when tomorrow's cards become today's. It is taken from the
    // calendar because a day with a clock change lasts 23 or 25 hours, so adding 24 hours would
    // miss it.
    _structureUntil = QDateTime::fromMSecsSinceEpoch(now).date().addDays(1).startOfDay().toMSecsSinceEpoch();

    const auto addCards = [&](const QList<Reminder> &reminders, Section section) {
        for (const Reminder &reminder : reminders) {
            // One reminder is one card: a list caught between two states
            // must not draw it twice.
            if (_shown.contains(reminder.id))
                continue;
            // The card actions later work from this copy. Since only the tab in view is added, an
            // id from another tab is unknown to them.
            _shown.insert(reminder.id, {reminder, section});
            rows.append(cardRow(reminder, section, now));
            // Cards without a limit are left out, so a clock refresh walks only those that can
            // age.
            if (const qint64 until = clockBoundUntil(reminder, section, now);
                until != std::numeric_limits<qint64>::max())
                _clockBoundUntil.insert(reminder.id, until);
            // At its due time a card moves to the overdue group, which needs a full rebuild. At
            // 14:00 with cards due at 14:30 and 18:00, the limit becomes 14:30 instead of
            // midnight.
            if (section == Section::active && reminder.dueAt > now)
                _structureUntil = std::min(_structureUntil, reminder.dueAt);
        }
    };
    // The key is the same for every tab, so going from one empty tab to another changes this row's
    // values instead of swapping the row.
    const auto addEmpty = [&](const char *kind, const QString &text, const QStringList &samples) {
        Row row{QStringLiteral("empty"),
                {{RowKindRole, QStringLiteral("empty")},
                 {EmptyKindRole, QString::fromLatin1(kind)},
                 {EmptyTextRole, text}}};
        if (!samples.isEmpty())
            row.values.insert(SamplePromptsRole, samples);
        rows.append(row);
    };

    switch (_screen->tab()) {
    case HomeTab::active: {
        const QList<Reminder> active = visibleReminders(_screen->activeList());
        const QList<Reminder> notes = visibleReminders(_screen->notesList());
        // The lists are already narrowed by the search, so a query without a match also ends here.
        if (active.isEmpty() && notes.isEmpty()) {
            addEmpty("active",
                     tr3(s,
                         "Пока пусто. Напишите что-нибудь вроде «через час обед» "
                         "🙂",
                         "Nothing yet. Try “in an hour lunch” 🙂",
                         "Aucun rappel. Essayez « dans une heure déjeuner » 🙂"),
                     samplePrompts(s));
            break;
        }
        const QDate today = QDateTime::fromMSecsSinceEpoch(now).date();
        const qint64 tomorrowStart = today.addDays(1).startOfDay().toMSecsSinceEpoch();
        // Groups follow calendar days, not hours left. On Monday at 23:00, a reminder for Tuesday
        // 00:30 is under Tomorrow although it is 90 minutes away, and one for Wednesday 00:00
        // exactly is under Later.
        const qint64 dayAfterStart = today.addDays(2).startOfDay().toMSecsSinceEpoch();
        QList<Reminder> groups[5];
        for (const Reminder &reminder : active) {
            Group group = Group::later;
            // A reminder due at this very millisecond is overdue. cardRow() and clockBoundUntil()
            // draw the line at the same place, and the three must agree or a card's look would
            // contradict its header.
            if (reminder.dueAt <= now)
                group = Group::overdue;
            else if (reminder.dueAt < tomorrowStart)
                group = Group::today;
            else if (reminder.dueAt < dayAfterStart)
                group = Group::tomorrow;
            groups[static_cast<int>(group)].append(reminder);
        }
        // Notes form their own group, whatever their due time holds.
        groups[static_cast<int>(Group::notes)] = notes;
        const bool cyberMono = settings.visualStyle == AppVisualStyle::cyberMono;
        // This list, not the enum, sets the order on screen. A group without members gets no
        // header.
        for (Group group : {Group::overdue, Group::today, Group::tomorrow, Group::later, Group::notes}) {
            const QList<Reminder> &members = groups[static_cast<int>(group)];
            if (members.isEmpty())
                continue;
            QString title = groupTitle(s, group).toUpper();
            if (cyberMono)
                title.prepend(QStringLiteral("// "));
            // The count is that of the reminders matching the search, so it can be lower than the
            // number beside the tab.
            rows.append({QStringLiteral("header:") + groupKey(group),
                         {{RowKindRole, QStringLiteral("header")},
                          {GroupKeyRole, groupKey(group)},
                          {GroupTitleRole, title},
                          {GroupCountRole, static_cast<int>(members.size())}}});
            addCards(members, group == Group::notes ? Section::note : Section::active);
        }
        break;
    }
    case HomeTab::completed: {
        const QList<Reminder> completed = visibleReminders(_screen->completedList());
        if (completed.isEmpty())
            addEmpty("completed",
                     tr3(s, "Завершённых напоминаний пока нет.", "No completed reminders yet.",
                         "Aucun rappel terminé pour le moment."),
                     {});
        // Adds nothing after the empty row, since the list has no members then.
        addCards(completed, Section::completed);
        break;
    }
    case HomeTab::trash: {
        const QList<Reminder> trash = visibleReminders(_screen->trashList());
        if (trash.isEmpty()) {
            addEmpty("trash", tr3(s, "Корзина пуста", "Trash is empty", "La corbeille est vide"), {});
            break;
        }
        // Stands above the cards and appears only when at least one trashed reminder is in view.
        rows.append({QStringLiteral("clearTrash"),
                     {{RowKindRole, QStringLiteral("clearTrash")},
                      {ClearTrashLabelRole, tr3(s, "Очистить корзину на устройстве", "Empty Trash on this device",
                                                "Vider la corbeille sur cet appareil")}}});
        addCards(trash, Section::trash);
        break;
    }
    }
    return rows;
}

// Computes every value of a card from the reminder, its section and the shared state, and changes
// nothing itself. _app must be set; both callers get here only after buildRows() has checked it.
// `now` is passed in so that all cards of one build agree on the time.
ReminderSectionsModel::Row ReminderSectionsModel::cardRow(const Reminder &r, Section section, qint64 now) const
{
    const AppLang lang = _app->settings().lang;
    const AppStrings s = AppStrings::of(lang);
    const QDateTime nowLocal = QDateTime::fromMSecsSinceEpoch(now);
    const bool note = section == Section::note;
    const bool trash = section == Section::trash;
    const bool completed = section == Section::completed;
    const bool timed = !note && !trash && !completed;
    const bool overdue = timed && r.dueAt <= now;
    // Overdue includes soon, so the soon flag stays set when the due time passes.
    const bool soon = timed && (overdue || r.dueAt - now < soonWithinMs);
    const bool fresh = _fresh.contains(r.id);
    const bool expanded = _screen && _screen->expandedCardId() == r.id;

    QString exitKind;
    int exitDelay = 0;
    QString highlight = fresh ? QStringLiteral("accent") : QString();
    // A leaving card's colour replaces the one for a fresh card: a new reminder that is deleted at
    // once turns from accent to danger. A plain removal keeps the colour it had. An advancing
    // series gets a colour but no exit kind, because its card stays in the list.
    if (const auto exiting = _exiting.constFind(r.id); exiting != _exiting.cend()) {
        switch (*exiting) {
        case ExitKind::complete:
            exitKind = QStringLiteral("complete");
            exitDelay = completeExitMs;
            highlight = QStringLiteral("success");
            break;
        case ExitKind::delete_:
            exitKind = QStringLiteral("delete");
            exitDelay = deleteExitMs;
            highlight = QStringLiteral("danger");
            break;
        case ExitKind::remove:
            exitKind = QStringLiteral("remove");
            exitDelay = removeExitMs;
            break;
        case ExitKind::advance: highlight = QStringLiteral("success"); break;
        }
    }
    // The default only stands for "not in _exiting"; any kind other than advance would do.
    const bool advancing = _exiting.value(r.id, ExitKind::remove) == ExitKind::advance;

    const QString origin = r.origin.value_or(QString());
    const bool hasOrigin = !origin.isEmpty();
    // Overdue is tested first because such a card is soon as well.
    const QString dueTone = overdue ? QStringLiteral("danger")
                            : soon  ? QStringLiteral("accent")
                                    : QStringLiteral("secondary");
    QString relative;
    if (!note && !completed && !overdue)
        relative = QStringLiteral("· ") + formatWhen(QDateTime::fromMSecsSinceEpoch(r.dueAt), lang, nowLocal).relative;

    // The key depends on the id alone, so a card that changes group or text is still the same row.
    // Every card fills the same roles, with an empty string or false where something does not
    // apply, so no value from an earlier state can remain.
    return {
        QStringLiteral("card:%1").arg(r.id),
        {
            {RowKindRole, QStringLiteral("card")},
            {ReminderIdRole, r.id},
            {TitleRole, s.reminderTitle(r.text, r.origin)},
            {OriginTextRole, hasOrigin ? tr3(s, "от ", "from ", "de ") + origin : QString()},
            {OriginLinkRole, hasOrigin && isOpenableOrigin(r.originUrl.value_or(QString()))},
            {IsNoteRole, note},
            {IsTrashRole, trash},
            {IsCompletedRole, completed},
            {OverdueRole, overdue},
            {SoonRole, soon},
            {ExpandedRole, expanded},
            {FreshRole, fresh},
            {ExitKindRole, exitKind},
            {ExitDelayRole, exitDelay},
            {HighlightRole, highlight},
            {OverdueLabelRole, overdue ? capitalised(groupTitle(s, Group::overdue)) + QStringLiteral(" ·") : QString()},
            {DueTextRole, formatDue(r.dueAt, lang, nowLocal)},
            {DueToneRole, dueTone},
            {RelativeTextRole, relative},
            {RepeatTextRole, !completed && r.nagCount > 0 ? s.repeatCount(r.nagCount) : QString()},
            {RecurrenceTextRole,
             r.recurrence && !completed ? s.recurrenceShortText(*r.recurrence, r.occurrenceAt) : QString()},
            {AdvancingRole, advancing},
            {ShowMetaRole, !note},
            {ActionsRole, actionsOf(section, r.recurrence.has_value())},
            {CircleLabelRole,
             trash ? tr3(s, "Восстановить", "Restore", "Restaurer") : tr3(s, "Готово", "Done", "Terminé")},
            {SpokenStateRole,
             expanded ? tr3(s, "развёрнуто", "expanded", "déplié") : tr3(s, "свёрнуто", "collapsed", "replié")},
        }};
}

QVariantList ReminderSectionsModel::actionsOf(Section section, bool series) const
{
    // Every card of a section offers the same row: one shared list per
    // section and language, instead of a fresh copy for each of a thousand
    // cards that every reload would then compare member by member.
    const AppLang lang = _app->settings().lang;
    // Labels are translated when a list is made, so a change of language discards them all.
    if (lang != _actionsLang) {
        _actions.clear();
        _actionsLang = lang;
    }
    // The stop action exists only for active cards, so a repeating note or a repeating reminder in
    // the trash shares the list of a plain one.
    const bool withStop = series && section == Section::active;
    // Gives each section two neighbouring slots: a section with value 2 uses 4 without the stop
    // action and 5 with it, so no two combinations meet.
    const int key = int(section) * 2 + (withStop ? 1 : 0);
    auto cached = _actions.constFind(key);
    if (cached == _actions.cend())
        cached = _actions.insert(key, makeActions(section, withStop, lang));
    return *cached;
}

// The order here is the order in which the actions are offered. Each key needs a branch in
// runAction(), and a key missing here is refused by activate() for that section.
QVariantList ReminderSectionsModel::makeActions(Section section, bool series, AppLang lang)
{
    const AppStrings s = AppStrings::of(lang);
    switch (section) {
    case Section::completed:
        return {
            action(QStringLiteral("restoreCompleted"), tr3(s, "+15 мин", "+15 min", "+15 min"), "muted", "accent",
                   icon::clock),
            action(QStringLiteral("deleteCompleted"), tr3(s, "Удалить", "Delete", "Supprimer"), "muted", "danger",
                   QString()),
        };
    case Section::trash:
        return {
            action(QStringLiteral("restore"), tr3(s, "Восстановить", "Restore", "Restaurer"), "primary", "accent",
                   icon::restore),
            action(QStringLiteral("deleteForever"),
                   tr3(s, "Удалить с устройства", "Delete from this device", "Supprimer de cet appareil"), "muted",
                   "danger", icon::deleteForever),
        };
    // Active cards and notes share the longer list built below.
    case Section::active:
    case Section::note: break;
    }
    QVariantList actions{
        action(QStringLiteral("done"), tr3(s, "Готово", "Done", "Terminé"), "primary", "accent", icon::tick),
    };
    if (series)
        actions.append(action(QStringLiteral("stopRepeating"), s.stopRepeating(), "chip", "", icon::repeatOff));
    actions << QVariantList{
        action(QStringLiteral("snooze15"), tr3(s, "+15 мин", "+15 min", "+15 min"), "chip", "", icon::clock),
        action(QStringLiteral("snooze60"), tr3(s, "+1 час", "+1 hour", "+1 heure"), "chip", "", icon::clockArrow),
        action(QStringLiteral("evening"), tr3(s, "На вечер", "This evening", "Ce soir"), "chip", "", icon::twilight),
        action(QStringLiteral("tom9"), tr3(s, "Завтра утром", "Tomorrow morning", "Demain matin"), "chip", "",
               icon::sun),
        action(QStringLiteral("custom"), tr3(s, "Своё время", "Custom time", "Heure personnalisée"), "chip", "",
               icon::calendar),
    };
    // A note is already where this action would put it.
    if (section != Section::note)
        actions.append(action(QStringLiteral("toNotes"), tr3(s, "В заметки", "To notes", "En note"), "chip", "",
                              icon::stickyNote));
    actions.append(
        action(QStringLiteral("rename"), tr3(s, "Переименовать", "Rename", "Renommer"), "chip", "", icon::rename));
    actions.append(action(QStringLiteral("delete"), tr3(s, "Удалить", "Delete", "Supprimer"), "dangerChip", "danger",
                          icon::binOutlined));
    return actions;
}

// --- applying rows as row-level changes --------------------------------------------

void ReminderSectionsModel::replaceAt(int row, const Row &wanted)
{
    // Equal values send no signal, so a rebuild that changes nothing leaves the view alone. The
    // row's key is not touched; callers pass a row with the same key.
    const QHash<int, QVariant> &old = _rows[row].values;
    if (old == wanted.values)
        return;
    QList<int> roles;
    for (auto it = wanted.values.cbegin(); it != wanted.values.cend(); ++it) {
        if (old.value(it.key()) != it.value())
            roles.append(it.key());
    }
    // A role that the new row no longer has counts as changed too, or the view would keep showing
    // its old value.
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        if (!wanted.values.contains(it.key()))
            roles.append(it.key());
    }
    // Has to follow both loops, because `old` refers to this very hash and the comparison would
    // otherwise see the new values on both sides.
    _rows[row].values = wanted.values;
    emit dataChanged(index(row), index(row), roles);
}

// Rows are matched by key and compared by value. A reminder with id 7 keeps the key "card:7" when
// its text changes, so its row goes through replaceAt() instead of being removed and inserted.
void ReminderSectionsModel::applyRows(QList<Row> next)
{
    const int countBefore = count();
    applyByKey(
        _rows, next, [](const Row &row) { return row.key; },
        [](const Row &a, const Row &b) { return a.key == b.key && a.values == b.values; },
        [this](int row, const Row &wanted) { replaceAt(row, wanted); });
    // One card replaced by another leaves the count as it was, and then no signal is sent.
    if (count() != countBefore)
        emit countChanged();
}

// --- card actions ------------------------------------------------------------------

const ReminderSectionsModel::ShownCard *ReminderSectionsModel::shownCard(qint64 id)
{
    // Flushing first means the card is looked up among current rows. The pointer leads into _shown
    // and is good only until the next rebuild; null means the id is not in view.
    flush();
    const auto it = _shown.constFind(id);
    return it == _shown.cend() ? nullptr : &*it;
}

void ReminderSectionsModel::toggleExpanded(qint64 id)
{
    if (!_screen || !shownCard(id))
        return;
    // An id of 0 means that no card is expanded. The rows follow through the screen's signal.
    _screen->setExpandedCardId(_screen->expandedCardId() == id ? 0 : id);
}

void ReminderSectionsModel::activate(qint64 id, const QString &actionKey)
{
    const ShownCard *card = shownCard(id);
    // A card in the middle of its exit takes no further action, so a quick second press does
    // nothing.
    if (!card || _exiting.contains(id))
        return;
    // The key is checked against what this card offers now, so "deleteForever" sent for an active
    // card is ignored.
    const QVariantList offered = actionsOf(card->section, card->reminder.recurrence.has_value());
    const bool offers = std::any_of(offered.cbegin(), offered.cend(), [&](const QVariant &entry) {
        return entry.toMap().value(QStringLiteral("key")).toString() == actionKey;
    });
    if (offers)
        runAction(*card, actionKey);
}

// Maps the circle to the main action of the card's section. The key needs no check against the
// offered list, since each one used here is always in its section's list.
void ReminderSectionsModel::completeFromCircle(qint64 id)
{
    const ShownCard *card = shownCard(id);
    if (!card || _exiting.contains(id))
        return;
    switch (card->section) {
    case Section::trash: runAction(*card, QStringLiteral("restore")); break;
    case Section::completed: runAction(*card, QStringLiteral("restoreCompleted")); break;
    case Section::active:
    case Section::note: runAction(*card, QStringLiteral("done")); break;
    }
}

// Cards that stay in the list are changed at once; cards that leave are acknowledged at once but
// changed in the controller only when their exit is over. The text, sound and focus therefore do
// not wait for the animation.
void ReminderSectionsModel::runAction(const ShownCard &card, const QString &key)
{
    if (!_app)
        return;
    const qint64 id = card.reminder.id;
    const AppLang lang = _app->settings().lang;
    const AppStrings s = AppStrings::of(lang);
    const qint64 now = _clock();
    // The delayed actions capture this guarded pointer, which turns null if the controller is
    // destroyed before they run.
    const QPointer<KorvantaAppState> app = _app;

    // Decided before anything moves: the card's place in the rows now.
    const qint64 neighbour = neighbourOf(id);
    if (key == QLatin1String("done")) {
        // A series moved on stays listed, and the keyboard with it.
        if (!_exiting.contains(id))
            requestFocus(nextOnDone(card.reminder, now) ? id : neighbour, 0);
        // Gives its own toast and feedback, so this branch does not call acknowledge().
        completeWithAnimation(card.reminder);
    } else if (key == QLatin1String("stopRepeating")) {
        // The focus moves to a staying card now, before this one is marked as leaving, so it is
        // not left on a row that is about to go.
        requestFocus(neighbour, 0);
        acknowledge(icon::tick, s.toastStoppedRepeating(), QStringLiteral("success"), false);
        removeWithAnimation(id, ExitKind::complete, [app, id] {
            if (app)
                app->stopRepeating(id);
        });
    } else if (key == QLatin1String("snooze15") || key == QLatin1String("snooze60")) {
        const int minutes = key == QLatin1String("snooze15") ? 15 : 60;
        app->snoozeMinutes(id, minutes);
        // Asked for after the controller call: if that has scheduled a rebuild, the request waits
        // for the new rows and falls back to the neighbour if this card is no longer among them.
        requestFocus(id, neighbour);
        collapseIfExpanded(id);
        // The toast's time is worked out from `now` here: for 15 minutes that is 900,000 ms later.
        acknowledge(
            icon::snooze,
            s.toastRescheduled(formatDue(now + minutes * qint64(60'000), lang, QDateTime::fromMSecsSinceEpoch(now))),
            QStringLiteral("accent"), false);
    } else if (key == QLatin1String("evening") || key == QLatin1String("tom9")) {
        // The toast repeats the wording of the button that was pressed, in lower case: "Tomorrow
        // morning" becomes "tomorrow morning".
        QString label;
        for (const QVariant &entry : actionsOf(card.section, card.reminder.recurrence.has_value())) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("key")).toString() == key)
                label = map.value(QStringLiteral("label")).toString();
        }
        app->reschedulePreset(id, key);
        requestFocus(id, neighbour);
        collapseIfExpanded(id);
        acknowledge(icon::calendarTick, s.toastRescheduled(label.toLower()), QStringLiteral("accent"), false);
    } else if (key == QLatin1String("custom")) {
        // Nothing is changed here; the receiver of the signal carries on, and returnFocusTo() is
        // there to bring the keyboard back afterwards.
        collapseIfExpanded(id);
        emit rescheduleRequested(id);
    } else if (key == QLatin1String("rename")) {
        collapseIfExpanded(id);
        emit renameRequested(id);
    } else if (key == QLatin1String("toNotes")) {
        app->moveToNotes(id);
        requestFocus(id, neighbour);
        collapseIfExpanded(id);
        acknowledge(icon::stickyNote, tr3(s, "Перемещено в заметки", "Moved to notes", "Déplacé dans les notes"),
                    QStringLiteral("accent"), false);
    } else if (key == QLatin1String("delete") || key == QLatin1String("deleteCompleted")) {
        requestFocus(neighbour, 0);
        acknowledge(icon::bin, tr3(s, "Перемещено в корзину", "Moved to trash", "Déplacé dans la corbeille"),
                    QStringLiteral("danger"), true);
        removeWithAnimation(id, ExitKind::delete_, [app, id] {
            if (app)
                app->deleteReminder(id);
        });
    } else if (key == QLatin1String("deleteForever")) {
        requestFocus(neighbour, 0);
        acknowledge(icon::deleteForever, tr3(s, "Удалено навсегда", "Deleted permanently", "Supprimé définitivement"),
                    QStringLiteral("danger"), true);
        removeWithAnimation(id, ExitKind::delete_, [app, id] {
            if (app)
                app->permanentlyDeleteReminder(id);
        });
    } else if (key == QLatin1String("restore")) {
        requestFocus(neighbour, 0);
        acknowledge(icon::restore, tr3(s, "Восстановлено", "Restored", "Restauré"), QStringLiteral("success"), false);
        removeWithAnimation(id, ExitKind::remove, [app, id] {
            if (app)
                app->restoreReminder(id);
        });
    } else if (key == QLatin1String("restoreCompleted")) {
        // Fixed at the moment of the press and handed to the delayed call, so the time in the
        // toast is the time that is passed on, without the length of the animation added.
        const qint64 due = now + restoreCompletedDelayMs;
        requestFocus(neighbour, 0);
        acknowledge(icon::restore, s.toastRescheduled(formatDue(due, lang, QDateTime::fromMSecsSinceEpoch(now))),
                    QStringLiteral("accent"), false);
        removeWithAnimation(id, ExitKind::remove, [app, id, due] {
            if (app)
                app->restoreReminderAt(id, due);
        });
    }
}

// Returns the time a repeating reminder moves on to when it is done, or nothing when it simply
// completes. The answer decides the toast, the focus and the kind of exit.
std::optional<qint64> ReminderSectionsModel::nextOnDone(const Reminder &reminder, qint64 now)
{
    // As the store's Done: past both now and the occurrence the card
    // stands for.
    const bool waiting = reminder.status == ReminderStatus::scheduled || reminder.status == ReminderStatus::sent;
    if (!reminder.recurrence || !waiting)
        return std::nullopt;
    // Starting from the later of the two times matters when Done comes early. For a daily 9:00
    // reminder ticked at 8:00, counting from now would give 9:00 the same day again; counting from
    // the occurrence gives tomorrow. Ticked at 10:00, now is the later one, and the result is also
    // tomorrow.
    return reminder.recurrence->nextAfter(std::max(now, reminder.occurrenceAt.value_or(reminder.dueAt)),
                                          calendar::localZone());
}

void ReminderSectionsModel::completeWithAnimation(const Reminder &reminder)
{
    const qint64 id = reminder.id;
    if (_exiting.contains(id) || !_app)
        return;
    if (_feedback)
        _feedback->completed();
    const AppStrings s = AppStrings::of(_app->settings().lang);
    const qint64 now = _clock();
    const std::optional<qint64> next = nextOnDone(reminder, now);
    const QString text = next ? s.toastNextOccurrence(*next, QDateTime::fromMSecsSinceEpoch(now))
                              : tr3(s, "Готово!", "Done!", "Terminé !");
    showToast(icon::tick, text, QStringLiteral("success"));
    emit acknowledged(icon::tick, text, QStringLiteral("success"), false);
    const QPointer<KorvantaAppState> app = _app;
    // The mark has to be set before the rebuild, since cardRow() reads it to choose the animation.
    // It also blocks further actions on this card until the timer below removes it.
    _exiting.insert(id, next ? ExitKind::advance : ExitKind::complete);
    collapseIfExpanded(id);
    scheduleRebuild();
    QTimer::singleShot(completeExitMs + collapseMs, Qt::PreciseTimer, this, [this, app, id] {
        // The controller goes first and the mark is removed after it. The other way round, rows
        // rebuilt during the call would show the finished card as an ordinary one for a moment.
        if (app)
            app->completeReminder(id);
        _exiting.remove(id);
        scheduleRebuild();
    });
}

// Plays the exit of `kind` and then runs `action` once. For a card that is already leaving, the
// action is dropped, not queued.
void ReminderSectionsModel::removeWithAnimation(qint64 id, ExitKind kind, std::function<void()> action)
{
    if (_exiting.contains(id))
        return;
    _exiting.insert(id, kind);
    collapseIfExpanded(id);
    scheduleRebuild();
    const int exitMs = kind == ExitKind::complete  ? completeExitMs
                       : kind == ExitKind::delete_ ? deleteExitMs
                                                   : removeExitMs;
    // The wait covers the exit and the closing of the gap after it. The timer takes over the
    // action, so it may capture values but no references to the caller's locals.
    QTimer::singleShot(exitMs + collapseMs, Qt::PreciseTimer, this, [this, id, action = std::move(action)] {
        action();
        _exiting.remove(id);
        scheduleRebuild();
    });
}

void ReminderSectionsModel::clearTrash()
{
    if (!_app)
        return;
    const AppStrings s = AppStrings::of(_app->settings().lang);
    _app->clearTrash();
    // No card is preferred, so this reports id 0, after the rows are rebuilt if a rebuild is
    // waiting.
    requestFocus(0, 0);
    if (_screen)
        _screen->collapseCard();
    acknowledge(icon::sweep, tr3(s, "Корзина очищена", "Trash emptied", "Corbeille vidée"), QStringLiteral("danger"),
                true);
}

void ReminderSectionsModel::openOrigin(qint64 id)
{
    const ShownCard *card = shownCard(id);
    // The view's link flag rests on the same conditions, but they are tested again because this
    // can be called with any id.
    if (!card || !card->reminder.origin || card->reminder.origin->isEmpty())
        return;
    const QString url = card->reminder.originUrl.value_or(QString());
    if (!isOpenableOrigin(url))
        return;
    // A handler that cannot open it has no visible effect.
    QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

void ReminderSectionsModel::setFreshIds(const QList<qint64> &ids)
{
    // The ids replace the earlier ones as a whole. As a set, their order and duplicates do not
    // matter, and an equal set causes no rebuild.
    const QSet<qint64> next(ids.cbegin(), ids.cend());
    if (next == _fresh)
        return;
    _fresh = next;
    scheduleRebuild();
}

void ReminderSectionsModel::returnFocusTo(qint64 id)
{
    // The neighbour is read from the rows as they stand. If a pending rebuild drops the card, for
    // example because its new title no longer matches the search, the focus goes to the one that
    // was beside it.
    requestFocus(id, neighbourOf(id));
}

// Finds the card to focus when this one goes: the next one that stays, or else the previous one,
// or 0. With cards 1, 2 and 3 and card 2 leaving, the neighbour of 1 is 3 and that of 3 is 1.
// Headers are passed over.
qint64 ReminderSectionsModel::neighbourOf(qint64 id) const
{
    const QString key = QStringLiteral("card:%1").arg(id);
    const auto at = std::find_if(_rows.cbegin(), _rows.cend(), [&](const Row &row) { return row.key == key; });
    if (at == _rows.cend())
        return 0;
    const auto staying = [this](const Row &row) {
        return row.values.value(RowKindRole).toString() == QLatin1String("card")
               && !_exiting.contains(row.values.value(ReminderIdRole).toLongLong());
    };
    if (const auto next = std::find_if(at + 1, _rows.cend(), staying); next != _rows.cend())
        return next->values.value(ReminderIdRole).toLongLong();
    // A reverse iterator made from `at` points to the row before it, so the search backwards does
    // not meet the card itself.
    const auto before = std::make_reverse_iterator(at);
    if (const auto previous = std::find_if(before, _rows.crend(), staying); previous != _rows.crend())
        return previous->values.value(ReminderIdRole).toLongLong();
    return 0;
}

void ReminderSectionsModel::requestFocus(qint64 preferred, qint64 fallback)
{
    // One request is kept at a time; a newer one replaces it.
    _pendingFocus = PendingFocus{preferred, fallback};
    // A change of the rows is on its way (the controller has just reloaded,
    // or a card was marked as leaving): the keyboard follows once it is in.
    if (!_rebuildTimer.isActive())
        resolvePendingFocus();
}

void ReminderSectionsModel::resolvePendingFocus()
{
    if (!_pendingFocus)
        return;
    // Cleared before the signal goes out, so a slot that asks for focus again stores a new request
    // that this call does not wipe.
    const PendingFocus wanted = *std::exchange(_pendingFocus, std::nullopt);
    const auto listed = [this](qint64 id) { return id != 0 && _shown.contains(id); };
    // The signal is sent even when neither card is in view; the id is then 0.
    emit focusRequested(listed(wanted.preferred) ? wanted.preferred : listed(wanted.fallback) ? wanted.fallback : 0);
}

void ReminderSectionsModel::collapseIfExpanded(qint64 id)
{
    // Another card that happens to be open is left as it is.
    if (_screen && _screen->expandedCardId() == id)
        _screen->collapseCard();
}

// Answers the user in three ways at once: feedback, toast and signal. The feedback and the toast
// are skipped when their object is absent, but the signal is always sent.
void ReminderSectionsModel::acknowledge(const QString &icon, const QString &text, const QString &tone, bool destructive)
{
    if (_feedback) {
        if (destructive)
            _feedback->deleted();
        else
            _feedback->acted();
    }
    showToast(icon, text, tone);
    emit acknowledged(icon, text, tone, destructive);
}

void ReminderSectionsModel::showToast(const QString &icon, const QString &text, const QString &tone)
{
    if (_screen)
        _screen->showToast(icon, text, tone);
}

} // namespace korvanta
