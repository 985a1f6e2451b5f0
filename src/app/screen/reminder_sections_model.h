#pragma once

#include "app/keyed_list_model.h"
#include "models/clock.h"
#include "models/enums.h"
#include "models/reminder.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace korvanta {

class HomeScreenModel;
class KorvantaAppState;
class UiFeedback;

/// The list area of the home screen as rows for one ListView: the section
/// of the current tab — the active reminders grouped by when they fall due
/// followed by the notes, the completed ones, or the trash — with its group
/// headers, its empty state or its "empty the trash" button, and one row per
/// card holding everything the card shows and offers.
///
/// Rows are built from the screen's search-filtered lists and rebuilt
/// whenever a list, the tab, the expanded card, the language or the visual
/// style changes. On the screen's refresh, as the clock moves on, only the
/// cards whose time left or "soon" mark changed since are made again — a
/// card due in a week keeps its text all day — and the whole section only
/// when a card fell due or a day began (its groups change). A rebuild is applied
/// as row-level changes keyed by "header:<group>", "card:<id>", "empty" and
/// "clearTrash" — never a reset — so a card keeps its delegate (and its
/// animations) while the list around it changes.
///
/// The card actions run here: each calls the controller, plays its sound,
/// shows its toast on the screen and collapses the card; an action that
/// takes the card out of its list first marks it as exiting and calls the
/// controller only once the exit animation has played. A card that is
/// already exiting ignores every further action, so two quick taps on
/// "Done" complete once.
class ReminderSectionsModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application module")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles {
        /// "header", "card", "empty" or "clearTrash".
        RowKindRole = Qt::UserRole + 1,
        /// The row's stable key ("card:42").
        RowKeyRole,
        // headers
        GroupKeyRole,
        GroupTitleRole,
        GroupCountRole,
        // the empty state
        EmptyKindRole,
        EmptyTextRole,
        SamplePromptsRole,
        // the trash's button
        ClearTrashLabelRole,
        // cards
        ReminderIdRole,
        TitleRole,
        OriginTextRole,
        OriginLinkRole,
        IsNoteRole,
        IsTrashRole,
        IsCompletedRole,
        OverdueRole,
        SoonRole,
        ExpandedRole,
        FreshRole,
        ExitKindRole,
        ExitDelayRole,
        HighlightRole,
        OverdueLabelRole,
        DueTextRole,
        DueToneRole,
        RelativeTextRole,
        RepeatTextRole,
        /// A series' rule in its short form ("Every Monday"); empty for a
        /// one-off. The card shows it with the repeat glyph.
        RecurrenceTextRole,
        /// Done on a series is playing: the card shows the completion and
        /// then stays, moved on to its next occurrence.
        AdvancingRole,
        ShowMetaRole,
        ActionsRole,
        /// What a reader calls the completion circle: "Done" (checked on a
        /// completed card), or "Restore" on a trash card.
        CircleLabelRole,
        /// What a reader adds to the card's name: expanded or collapsed.
        SpokenStateRole,
    };
    Q_ENUM(Roles)

    /// How long each kind of exit plays before the card collapses.
    static constexpr int completeExitMs = 520;
    static constexpr int deleteExitMs = 380;
    static constexpr int removeExitMs = 0;
    /// The collapse that follows every exit.
    static constexpr int collapseMs = 320;
    /// A restored completed card is due this far from now.
    static constexpr qint64 restoreCompletedDelayMs = 900'000;
    /// A card due sooner than this is drawn as soon.
    static constexpr qint64 soonWithinMs = 3'600'000;

    ReminderSectionsModel(KorvantaAppState *app, HomeScreenModel *screen, UiFeedback *feedback, Clock clock,
                          QObject *parent = nullptr);
    ~ReminderSectionsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(_rows.size()); }

    /// The row of reminder `id`'s card, or -1. Changes still waiting to be
    /// applied are applied first, so a card created a moment ago is found.
    Q_INVOKABLE int rowOfReminder(qint64 id);

    /// Expands the card of `id`, or collapses it when it is the expanded
    /// one; only one card is expanded at a time.
    Q_INVOKABLE void toggleExpanded(qint64 id);
    /// Runs the action `actionKey` of the card of `id` (one of the keys of
    /// its `actions`). An unknown key, a key the card does not offer, a card
    /// not shown, or a card already exiting: nothing happens.
    Q_INVOKABLE void activate(qint64 id, const QString &actionKey);
    /// The completion circle: restores a trash card, restores a completed
    /// card (due in 15 minutes), completes any other.
    Q_INVOKABLE void completeFromCircle(qint64 id);
    /// Empties the trash at once, without asking.
    Q_INVOKABLE void clearTrash();
    /// Opens the card's origin link with the system's handler — only when it
    /// parses and its scheme is http, https or tg; anything else is ignored.
    Q_INVOKABLE void openOrigin(qint64 id);
    /// The cards to highlight as just created.
    Q_INVOKABLE void setFreshIds(const QList<qint64> &ids);
    /// A dialog of card `id` has closed: the keyboard goes back to that card,
    /// or to its neighbour when it has left the list (see focusRequested).
    Q_INVOKABLE void returnFocusTo(qint64 id);

    /// Whether `url` may be opened from a card: it parses, its scheme is
    /// http, https or tg, and a web address names a host. Other schemes
    /// (file:, javascript:, custom handlers) are shown as plain text.
    static bool isOpenableOrigin(const QString &url);

    /// Applies changes that are waiting (they are otherwise applied on the
    /// next turn of the event loop, so that one reload of several lists
    /// reaches the view as one consistent change).
    void flush();

signals:
    void countChanged();
    /// A card action was acknowledged: the toast's icon (a Material Icons
    /// code point), text and palette colour name, and whether it destroyed
    /// something. The toast is already shown on the screen.
    void acknowledged(const QString &icon, const QString &text, const QString &tone, bool destructive);
    /// Open the rename dialog for `id`.
    void renameRequested(qint64 id);
    /// Open the reschedule dialog for `id`.
    void rescheduleRequested(qint64 id);
    /// Where the keyboard goes after an action on a card, once the rows
    /// show the outcome: the card of `reminderId`, or the list itself for 0.
    /// The card stays when it is still listed (a snooze, a rename); a card
    /// that leaves (done, delete, restore) hands over to the next card, or
    /// the previous one at the end, or the list when it was the last.
    void focusRequested(qint64 reminderId);

private:
    /// What a card is in the middle of; `advance` is Done on a series,
    /// whose card plays the completion and stays.
    enum class ExitKind { complete, delete_, remove, advance };
    enum class Section { active, note, completed, trash };

    struct Row
    {
        QString key;
        QHash<int, QVariant> values;
    };
    struct ShownCard
    {
        Reminder reminder;
        Section section = Section::active;
    };

    void scheduleRebuild();
    void rebuild();
    /// The clock moved on: remakes the cards whose clock-bound parts
    /// changed, or everything when the grouping did.
    void refreshClockBound();
    /// When the parts of a card that follow the clock (its relative time,
    /// its "soon" mark) next change; never for a card without them.
    static qint64 clockBoundUntil(const Reminder &reminder, Section section, qint64 now);
    QList<Row> buildRows();
    Row cardRow(const Reminder &reminder, Section section, qint64 now) const;
    /// The card's row of actions; a series in the active list has "Stop
    /// repeating" beside Done.
    QVariantList actionsOf(Section section, bool series) const;
    static QVariantList makeActions(Section section, bool series, AppLang lang);
    void applyRows(QList<Row> next);
    void replaceAt(int row, const Row &wanted);

    void runAction(const ShownCard &card, const QString &key);
    /// Done with its animation: a one-off (or a series at its end) leaves
    /// the list; a series plays the completion, stays, and the toast names
    /// its next occurrence.
    void completeWithAnimation(const Reminder &reminder);
    /// Where Done takes a series (as the store does); nothing for a one-off
    /// or a series at its end, which Done completes.
    static std::optional<qint64> nextOnDone(const Reminder &reminder, qint64 now);
    void removeWithAnimation(qint64 id, ExitKind kind, std::function<void()> action);
    void collapseIfExpanded(qint64 id);
    void acknowledge(const QString &icon, const QString &text, const QString &tone, bool destructive);
    void showToast(const QString &icon, const QString &text, const QString &tone);
    const ShownCard *shownCard(qint64 id);
    /// The card after `id`'s that is not leaving, else the one before it, else 0.
    qint64 neighbourOf(qint64 id) const;
    /// Asks for the keyboard on `preferred`, or on `fallback` when the rows
    /// no longer hold it, once the rows waiting to be applied are applied.
    void requestFocus(qint64 preferred, qint64 fallback);
    void resolvePendingFocus();

    QPointer<KorvantaAppState> _app;
    QPointer<HomeScreenModel> _screen;
    QPointer<UiFeedback> _feedback;
    Clock _clock;
    QList<Row> _rows;
    QHash<qint64, ShownCard> _shown;
    /// Per shown card, `clockBoundUntil` as of its last making.
    QHash<qint64, qint64> _clockBoundUntil;
    /// When the grouping next changes: a card falls due, or a day begins
    /// (and with it the words for today and tomorrow).
    qint64 _structureUntil = 0;
    QHash<qint64, ExitKind> _exiting;
    QSet<qint64> _fresh;
    struct PendingFocus
    {
        qint64 preferred = 0;
        qint64 fallback = 0;
    };
    std::optional<PendingFocus> _pendingFocus;
    /// By section, twice: `int(section) * 2`, plus one for a series.
    mutable QHash<int, QVariantList> _actions;
    mutable AppLang _actionsLang = AppLang::ru;
    QTimer _rebuildTimer;
};

} // namespace korvanta
