// The rename and reschedule dialogs of a card over a real store, controller
// and home screen: what opens them, what their fields and pickers make of
// the new text or moment, what a save stores and acknowledges, and what
// happens when there is nothing to store or nothing left to store it on.
#include "app/screen/card_dialogs_model.h"

#include "app/app_controller.h"
#include "app/screen/composer_model.h"
#include "app/screen/home_screen_model.h"
#include "app/screen/reminder_sections_model.h"
#include "running_controller.h"
#include "support/temp_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// Tuesday 15 December 2026, 08:00 UTC; the test programs run in UTC.
const qint64 startOfTest = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 minute = 60'000;
constexpr qint64 hour = 60 * minute;

// Expected values are built in UTC and passed as milliseconds since the epoch, the same form as
// `dueAt` and `targetMs()`, so the two compare directly.
qint64 utc(int year, int month, int day, int h, int m)
{
    return QDateTime(QDate(year, month, day), QTime(h, m), Qt::UTC).toMSecsSinceEpoch();
}

// Each test first calls start(), which seeds the store and builds the models on top of the
// controller. Tests that go through a table of cases call start() and TearDown() once per case, so
// both have to work repeatedly on one fixture object.
class CardDialogs : public RunningControllerTest
{
protected:
    // Sets only the clock and the sound. No store is opened here, because each test picks its own
    // text and due time and passes them to start().
    void SetUp() override
    {
        time.now = startOfTest;
        ASSERT_TRUE(writeSoundAssets(assets, {"tap"}));
        feedback.setEnabled(true);
    }

    /// Starts on a store holding one reminder `text` due at `dueAt`.
    void start(const QString &text, qint64 dueAt)
    {
        // The id is taken from the row that gets created, so the tests can name the reminder
        // without assuming what number the store gives it.
        startController(feedback, [&](ReminderDatabase &db) { id = db.createReminder(dueAt, text).id; });
        screen = std::make_unique<HomeScreenModel>(app.get(), time.clock());
        sections = std::make_unique<ReminderSectionsModel>(app.get(), screen.get(), &feedback, time.clock());
        // Built after the screen and the sections because it takes raw pointers to both. The spy
        // on the next line needs the finished dialogs object in turn.
        dialogs = std::make_unique<CardDialogsModel>(app.get(), screen.get(), &feedback, sections.get(), time.clock());
        acks = std::make_unique<QSignalSpy>(dialogs.get(), &CardDialogsModel::acknowledged);
        sections->flush();
    }

    // Goes in the reverse order of start(), since the later objects hold raw pointers to the
    // earlier ones. Tests with a case table call this by hand and the framework calls it again at
    // the end; resetting an empty pointer does nothing, and stopController() must likewise accept
    // a second call.
    void TearDown() override
    {
        acks.reset();
        dialogs.reset();
        sections.reset();
        screen.reset();
        stopController();
    }

    // Reads from the database and not from the controller's lists, so it also sees what execSql()
    // wrote while the lists are still stale.
    std::optional<Reminder> stored() const { return app->database().getReminder(id); }

    /// Expands the card and taps one of its actions, as the user would.
    void tapAction(const char *key)
    {
        // This is a toggle, so the card must be collapsed when tapAction() is called; an expanded
        // card would be closed by it.
        sections->toggleExpanded(id);
        sections->activate(id, QString::fromLatin1(key));
    }

    RescheduleDialogModel &openReschedule()
    {
        dialogs->openReschedule(id);
        // EXPECT and not ASSERT, because ASSERT macros can only be used in functions returning
        // void and this one returns a reference.
        EXPECT_EQ(dialogs->kind(), QStringLiteral("reschedule"));
        return *dialogs->reschedule();
    }

    /// Nothing stored changed, no sound, no toast.
    void expectUntouched(const Reminder &before)
    {
        // Compares the whole reminder, not just its text or due time, so a side effect on another
        // compared field fails the test too.
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(acks->count(), 0);
        EXPECT_TRUE(player->played.isEmpty());
        EXPECT_TRUE(screen->toast().isEmpty());
    }

    // Members are initialised in the order they are declared. The directories and the player must
    // stay above `feedback`, whose initialiser reads their paths and copies the pointer.
    QTemporaryDir assets, sfx;
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    qint64 micros = 0;
    UiFeedback feedback{
        {.player = player, .assetDirectory = assets.path(), .extractDirectory = sfx.path(), .nowMicros = [this] {
             // Each reading is one second later than the one before, so calls that follow each
             // other at once in a test look a full second apart to the feedback object.
             return micros += 1'000'000;
         }}};
    std::unique_ptr<HomeScreenModel> screen;
    std::unique_ptr<ReminderSectionsModel> sections;
    std::unique_ptr<CardDialogsModel> dialogs;
    std::unique_ptr<QSignalSpy> acks;
    qint64 id = 0;
};

} // namespace

// --- rename ---------------------------------------------------------------------------

TEST_F(CardDialogs, TheCardsRenameActionOpensTheDialogWithTheRawText)
{
    start(QStringLiteral("call mom"), startOfTest + hour);
    // An origin is shown on the card, but is not part of what gets renamed.
    execSql(storePath(), QStringLiteral("UPDATE reminders SET origin = 'Telegram'"));
    // The origin was written straight to the store file, behind the controller's back. Without a
    // reload the lists would still hold the reminder without an origin, and the check on the raw
    // text would prove nothing.
    app->_reloadFromDb();

    tapAction("rename");

    EXPECT_TRUE(dialogs->open());
    ASSERT_NE(dialogs->rename(), nullptr);
    EXPECT_EQ(dialogs->rename()->reminderId(), id);
    EXPECT_EQ(dialogs->rename()->text(), QStringLiteral("call mom"));
    EXPECT_EQ(dialogs->rename()->title(), QStringLiteral("New title"));
    // tapAction() expanded the card, so 0 here means that opening the dialog collapsed it again.
    EXPECT_EQ(screen->expandedCardId(), 0);
}

struct RenameCase
{
    const char *name;
    const char *field;
    const char *storedAfter; ///< nullptr: nothing changes and nothing is said
};

TEST_F(CardDialogs, SavingARenameStoresTheTrimmedTextWithDashesFoldedOrNothing)
{
    // Hyphens are folded in pairs from the left, so four of them become two dashes, and the spaces
    // around a pair stay. Blank and empty input must not wipe the title: it counts as no change,
    // just like the old text with white space around it.
    const RenameCase cases[] = {
        {"unchanged", "call mom", nullptr},
        {"unchanged but for white space", "  call mom \n", nullptr},
        {"blank", " \t ", nullptr},
        {"empty", "", nullptr},
        {"new text, trimmed", "  call dad  ", "call dad"},
        {"two hyphens", "a -- b", "a — b"},
        {"four hyphens", "a----b", "a——b"},
    };
    for (const RenameCase &c : cases) {
        SCOPED_TRACE(c.name);
        start(QStringLiteral("call mom"), startOfTest + hour);
        const Reminder before = *stored();

        dialogs->openRename(id);
        // Decoded as UTF-8, in step with the expected text below, where the em dash is not an
        // ASCII character.
        dialogs->rename()->setText(QString::fromUtf8(c.field));
        // The result is true even for the cases that store nothing. It says that the dialog was
        // finished and closed, not that something was written.
        EXPECT_TRUE(dialogs->save());

        EXPECT_FALSE(dialogs->open());
        if (!c.storedAfter) {
            expectUntouched(before);
        } else {
            EXPECT_EQ(stored()->text, QString::fromUtf8(c.storedAfter));
            // Has to stop the test on failure, because calling first() on an empty spy is
            // undefined.
            ASSERT_EQ(acks->count(), 1);
            EXPECT_EQ(acks->first(), (QVariantList{QStringLiteral(u"\ue9a2"), "Renamed", "accent"}));
            EXPECT_EQ(player->played, QStringList{"tap"});
            EXPECT_EQ(screen->toast().value("text").toString(), QStringLiteral("Renamed"));
        }
        TearDown();
        // The player belongs to the fixture and outlives TearDown(). Without this, the "two
        // hyphens" case would find two taps, its own and the one from "new text, trimmed", and
        // fail.
        player->played.clear();
    }
}

TEST_F(CardDialogs, CancellingARenameAfterEditingChangesNothing)
{
    start(QStringLiteral("call mom"), startOfTest + hour);
    const Reminder before = *stored();

    dialogs->openRename(id);
    // The text has to differ from the stored one. With the old text a cancel that wrongly saved
    // would change nothing either, and the test could not tell.
    dialogs->rename()->setText(QStringLiteral("something else"));
    dialogs->cancel();

    EXPECT_FALSE(dialogs->open());
    EXPECT_FALSE(dialogs->save()) << "a closed dialog has nothing to save";
    expectUntouched(before);
}

TEST_F(CardDialogs, AVeryLongNameIsStoredWhole)
{
    start(QStringLiteral("short"), startOfTest + hour);
    // 10,001 characters, the last one outside ASCII, so both a cut at the end and a lossy
    // conversion would show in the comparison.
    const QString longText = QString(10'000, QLatin1Char('x')) + QStringLiteral("ё");

    dialogs->openRename(id);
    dialogs->rename()->setText(longText);
    dialogs->save();

    EXPECT_EQ(stored()->text, longText);
    EXPECT_EQ(acks->count(), 1);
}

TEST_F(CardDialogs, TheDialogsSpeakTheInterfaceLanguage)
{
    start(QStringLiteral("x"), startOfTest + hour);
    // The language is switched after the dialogs model was built, so the texts below must come
    // from the current settings and not from those at construction.
    changeSettings([](AppSettings &s) { s.lang = AppLang::fr; });

    dialogs->openRename(id);
    EXPECT_EQ(dialogs->rename()->title(), QStringLiteral("Nouveau titre"));
    EXPECT_EQ(dialogs->rename()->saveLabel(), QStringLiteral("Enregistrer"));
    dialogs->rename()->setText(QStringLiteral("y"));
    dialogs->save();
    EXPECT_EQ(screen->toast().value("text").toString(), QStringLiteral("Renommé"));

    const RescheduleDialogModel &dialog = openReschedule();
    EXPECT_EQ(dialog.title(), QStringLiteral("🕰 Reprogrammer le rappel"));
    EXPECT_EQ(dialog.cancelLabel(), QStringLiteral("Annuler"));
    EXPECT_EQ(dialog.localeName(), QStringLiteral("fr_FR"));
}

// --- a reminder that vanished while its dialog was open -----------------------------------

struct VanishCase
{
    const char *name;
    const char *dialog;
    // SQL run on the store file while the dialog is open and already edited, standing in for
    // another program's write.
    const char *statement;
};

TEST_F(CardDialogs, SavingForAReminderThatVanishedMeanwhileStoresAndSaysNothing)
{
    const VanishCase cases[] = {
        {"rename, deleted by another program", "rename", "DELETE FROM reminders"},
        {"rename, trashed by another program", "rename", "UPDATE reminders SET status = 'cancelled'"},
        {"reschedule, deleted by another program", "reschedule", "DELETE FROM reminders"},
        {"reschedule, completed by another program", "reschedule", "UPDATE reminders SET status = 'done'"},
    };
    for (const VanishCase &c : cases) {
        // With stale lists the controller still holds the reminder as it was, and only the store
        // knows better. After a reload the lists have caught up as well. A save must come out the
        // same both ways, which makes eight runs for the four cases.
        for (const bool reloaded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reloaded ? ", lists reloaded" : ", lists stale"));
            start(QStringLiteral("call mom"), startOfTest + hour);
            // Wrapped in QLatin1String because `==` on two `const char *` would compare addresses
            // and not characters.
            const bool rename = QLatin1String(c.dialog) == QLatin1String("rename");
            if (rename) {
                dialogs->openRename(id);
                dialogs->rename()->setText(QStringLiteral("call dad"));
            } else {
                // 17:00 is later than the test's 08:00, so the target is valid and the save is not
                // turned down merely for lying in the past.
                openReschedule().pickTime(17, 0);
            }
            execSql(storePath(), QString::fromLatin1(c.statement));
            // Read after the statement has run. For a deleted reminder the later comparison
            // therefore proves that the save did not create it again, and for a trashed or
            // completed one that its status was left alone.
            const std::optional<Reminder> before = stored();
            if (reloaded)
                app->_reloadFromDb();

            // True although nothing is stored: the dialog closes, unlike with a past target, where
            // save() returns false and the dialog stays.
            EXPECT_TRUE(dialogs->save());

            EXPECT_FALSE(dialogs->open());
            EXPECT_EQ(stored(), before) << "nothing is brought back or changed";
            EXPECT_EQ(acks->count(), 0);
            EXPECT_TRUE(screen->toast().isEmpty());
            TearDown();
        }
    }
}

TEST_F(CardDialogs, AnIdTheListsDoNotHoldOpensNoDialog)
{
    start(QStringLiteral("x"), startOfTest + hour);
    // The store holds a single reminder, so the next id cannot belong to one.
    dialogs->openRename(id + 1);
    dialogs->openReschedule(id + 1);
    EXPECT_FALSE(dialogs->open());
    EXPECT_EQ(dialogs->rename(), nullptr);
}

// --- reschedule: the state ------------------------------------------------------------

struct StartCase
{
    const char *name;
    qint64 dueAt;
    qint64 picked;
    const char *dateText;
    const char *timeText;
};

TEST_F(CardDialogs, ThePickersStartAtTheDueTimeOrAnHourFromNowWhenThatHasPassed)
{
    // Only a due time strictly after now is kept. One millisecond ahead still shows as 08:00,
    // while 08:00 sharp counts as passed and gives 09:00. The overdue case was due at 05:00 and
    // also gives 09:00: the hour is added to now, not to the old due time, which would land on
    // 06:00 and still be past.
    const StartCase cases[] = {
        {"future", utc(2027, 3, 5, 9, 5), utc(2027, 3, 5, 9, 5), "05.03.2027", "09:05"},
        {"a millisecond ahead", startOfTest + 1, startOfTest + 1, "15.12.2026", "08:00"},
        {"due exactly now", startOfTest, startOfTest + hour, "15.12.2026", "09:00"},
        {"overdue", startOfTest - 3 * hour, startOfTest + hour, "15.12.2026", "09:00"},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        start(QStringLiteral("x"), c.dueAt);

        tapAction("custom");
        // Stops the test before the pointer below is dereferenced, in case the action opened
        // nothing.
        ASSERT_EQ(dialogs->kind(), QStringLiteral("reschedule"));
        const RescheduleDialogModel &dialog = *dialogs->reschedule();

        EXPECT_EQ(dialog.picked().toMSecsSinceEpoch(), c.picked);
        EXPECT_EQ(dialog.targetMs(), c.picked);
        EXPECT_TRUE(dialog.valid());
        EXPECT_EQ(dialog.typed(), QString());
        EXPECT_EQ(dialog.dateText(), QLatin1String(c.dateText));
        EXPECT_EQ(dialog.timeText(), QLatin1String(c.timeText));
        TearDown();
    }
}

TEST_F(CardDialogs, ATypedPhraseThatParsesIsTheTargetAndTheLineFollowsIt)
{
    start(QStringLiteral("x"), utc(2026, 12, 20, 15, 30));
    RescheduleDialogModel &dialog = openReschedule();
    QSignalSpy targetChanges(&dialog, &RescheduleDialogModel::targetChanged);
    EXPECT_EQ(dialog.targetText(), QStringLiteral("→ Sun, 20 December at 15:30"));

    dialog.setTyped(QStringLiteral("  tomorrow at 9am "));
    EXPECT_EQ(dialog.targetMs(), utc(2026, 12, 16, 9, 0));
    EXPECT_EQ(dialog.targetText(), QStringLiteral("→ tomorrow at 09:00"));
    EXPECT_EQ(dialog.dateText(), QStringLiteral("20.12.2026")) << "the pickers keep their own moment";

    dialog.setTyped(QStringLiteral("tomorrow at 9am and then some nonsense"));
    dialog.setTyped(QStringLiteral("no time in here"));
    // The fallback is the pickers' moment, 20 December 15:30, and not the last phrase that did
    // parse, which was 16 December 09:00.
    EXPECT_EQ(dialog.targetMs(), utc(2026, 12, 20, 15, 30)) << "a phrase that does not parse falls back";

    dialog.setTyped(QStringLiteral("in 15 minutes"));
    EXPECT_EQ(dialog.targetText(), QStringLiteral("→ today at 08:15"));
    dialog.setTyped(QString());
    EXPECT_EQ(dialog.targetMs(), utc(2026, 12, 20, 15, 30));
    EXPECT_TRUE(dialog.valid());
    // A lower bound, since the test does not fix how many notifications each edit sends.
    EXPECT_GE(targetChanges.count(), 3);
}

// Typed text that says how the reminder repeats replaces its rule; a plain
// moment afterwards moves only the current occurrence.
TEST_F(CardDialogs, ATypedSeriesReplacesTheRuleAndAPlainMomentKeepsIt)
{
    start(QStringLiteral("x"), utc(2026, 12, 20, 15, 30));
    openReschedule().setTyped(QStringLiteral("every friday at 8"));
    EXPECT_EQ(dialogs->reschedule()->targetText(),
              QStringLiteral("→ New repeat: Every Friday, 08:00 — first: Fri, 18 December"));
    ASSERT_TRUE(dialogs->save());
    // Kept as a copy, because the second half of the test compares against the series as it was
    // before the single move.
    const Reminder series = *stored();
    ASSERT_TRUE(series.recurrence);
    EXPECT_EQ(series.recurrence->rule.toText(), QStringLiteral("FREQ=WEEKLY;BYDAY=FR"));
    EXPECT_EQ(series.dueAt, utc(2026, 12, 18, 8, 0));
    // On a fresh series the due time and the occurrence it belongs to are the same moment. They
    // come apart only once a single occurrence is moved, as below.
    EXPECT_EQ(series.occurrenceAt, series.dueAt);

    openReschedule().setTyped(QStringLiteral("tomorrow at 10am"));
    EXPECT_EQ(dialogs->reschedule()->targetText(), QStringLiteral("→ tomorrow at 10:00 (this time only)"));
    ASSERT_TRUE(dialogs->save());
    EXPECT_EQ(stored()->dueAt, utc(2026, 12, 16, 10, 0));
    EXPECT_EQ(stored()->recurrence, series.recurrence);
    // The move sets the due time to Wednesday 16 December 10:00, while the occurrence stays at
    // Friday 18 December 08:00. That difference records which turn of the series was moved, and
    // the rule itself is untouched.
    EXPECT_EQ(stored()->occurrenceAt, series.dueAt);
}

TEST_F(CardDialogs, TheInterfaceLanguageAndMorningHourReachTheParse)
{
    start(QStringLiteral("x"), startOfTest + hour);
    changeSettings([](AppSettings &s) {
        s.lang = AppLang::ru;
        // An hour other than the 09:00 that untimed days get elsewhere in these tests, so a parse
        // that ignored the setting would be caught.
        s.defaultMorningHour = 7;
    });
    RescheduleDialogModel &dialog = openReschedule();

    dialog.setTyped(QStringLiteral("послезавтра"));

    // The phrase means the day after tomorrow and names no hour: Tuesday 15 plus two days is
    // Thursday 17, at the configured 7 o'clock.
    EXPECT_EQ(dialog.targetMs(), utc(2026, 12, 17, 7, 0));
    EXPECT_TRUE(dialog.targetText().startsWith(QStringLiteral("→ ")));
    EXPECT_TRUE(dialog.targetText().endsWith(QStringLiteral(" в 07:00")));
}

TEST_F(CardDialogs, ChoosingADateOrATimeEmptiesThePhraseAndKeepsTheOtherHalf)
{
    start(QStringLiteral("x"), utc(2026, 12, 20, 15, 30));
    RescheduleDialogModel &dialog = openReschedule();

    dialog.setTyped(QStringLiteral("tomorrow at 9am"));
    EXPECT_TRUE(dialog.pickDate(2027, 1, 31));
    EXPECT_EQ(dialog.typed(), QString());
    // The time half is the pickers' own 15:30, not the 9:00 of the phrase that was just discarded.
    EXPECT_EQ(dialog.targetMs(), utc(2027, 1, 31, 15, 30));

    dialog.setTyped(QStringLiteral("tomorrow at 9am"));
    EXPECT_TRUE(dialog.pickTime(6, 45));
    EXPECT_EQ(dialog.typed(), QString());
    // The date half comes from the pickDate() above, so the two pickers build on each other and
    // not on the original due time.
    EXPECT_EQ(dialog.targetMs(), utc(2027, 1, 31, 6, 45));
    EXPECT_EQ(dialog.picked().time().second(), 0);
    EXPECT_EQ(dialog.timeText(), QStringLiteral("06:45"));
    EXPECT_EQ(dialog.dateText(), QStringLiteral("31.01.2027"));
}

TEST_F(CardDialogs, TheSecondsOfAPickedMomentGoOnceATimeIsChosen)
{
    start(QStringLiteral("x"), utc(2026, 12, 20, 15, 30) + 42'123);
    RescheduleDialogModel &dialog = openReschedule();
    EXPECT_EQ(dialog.targetMs(), utc(2026, 12, 20, 15, 30) + 42'123);

    dialog.pickDate(2026, 12, 21);
    // Choosing only a date is already enough to drop the 42.123 seconds; the hour and minute are
    // kept.
    EXPECT_EQ(dialog.targetMs(), utc(2026, 12, 21, 15, 30));
}

struct DateCase
{
    int year, month, day;
    bool choosable;
};

TEST_F(CardDialogs, OnlyDaysFromTodayToFiveYearsAheadCanBeChosen)
{
    start(QStringLiteral("x"), utc(2026, 12, 20, 15, 30));
    RescheduleDialogModel &dialog = openReschedule();
    EXPECT_EQ(dialog.earliestDate(), QDate(2026, 12, 15));
    // 1825 days: five years of 365 days, one of which (2028) has 366.
    EXPECT_EQ(dialog.latestDate(), QDate(2031, 12, 14));

    // Both ends of the range are included, and each is tested with its neighbour outside. The last
    // two are not calendar dates at all and must be refused, not rolled over into a later month.
    const DateCase cases[] = {
        {2026, 12, 14, false}, {2026, 12, 15, true}, {2031, 12, 14, true},
        {2031, 12, 15, false}, {2027, 2, 30, false}, {2027, 13, 1, false},
    };
    for (const DateCase &c : cases) {
        // The month is added because an invalid QDate prints as an empty string, which would leave
        // those cases without a usable label.
        SCOPED_TRACE(QDate(c.year, c.month, c.day).toString().toStdString() + " " + std::to_string(c.month));
        EXPECT_EQ(dialog.isChoosable(c.year, c.month, c.day), c.choosable);
        // Read anew for each case, because the accepted dates before it have moved the target.
        const qint64 targetBefore = dialog.targetMs();
        EXPECT_EQ(dialog.pickDate(c.year, c.month, c.day), c.choosable);
        if (!c.choosable) {
            EXPECT_EQ(dialog.targetMs(), targetBefore);
        }
    }
    // Each pair is one step outside the range of hours or minutes. 24:00 in particular must not
    // turn into midnight of the next day.
    for (const auto &[h, m] : {std::pair{24, 0}, {-1, 0}, {12, 60}, {12, -1}}) {
        const qint64 targetBefore = dialog.targetMs();
        EXPECT_FALSE(dialog.pickTime(h, m));
        EXPECT_EQ(dialog.targetMs(), targetBefore);
    }
}

TEST_F(CardDialogs, TheHintIsTheComposersFourteenPresets)
{
    start(QStringLiteral("x"), startOfTest + hour);
    // Shares the controller and the screen with the dialogs, so a language change reaches both and
    // the two lists can be compared directly.
    ComposerModel composer(app.get(), screen.get(), &feedback, time.clock());
    for (const AppLang lang : {AppLang::ru, AppLang::en, AppLang::fr}) {
        SCOPED_TRACE(name(lang).toStdString());
        changeSettings([lang](AppSettings &s) { s.lang = lang; });
        ASSERT_EQ(composer.presets().size(), 14);
        EXPECT_EQ(openReschedule().hint(), composer.presets().join(QStringLiteral(" · ")));
    }
}

// --- reschedule: saving ---------------------------------------------------------------------

TEST_F(CardDialogs, APastTargetIsRefusedAndTheDialogStaysOpenUntilALaterTime)
{
    // 07:30 is earlier than the test's 08:00, but on the 20th it still lies ahead. The target only
    // becomes past when the date is moved to today.
    start(QStringLiteral("x"), utc(2026, 12, 20, 7, 30));
    const Reminder before = *stored();
    RescheduleDialogModel &dialog = openReschedule();

    // Today, at the picked 07:30 — which passed half an hour ago.
    ASSERT_TRUE(dialog.pickDate(2026, 12, 15));
    EXPECT_FALSE(dialog.valid());
    EXPECT_EQ(dialog.targetText(), QStringLiteral("→ today at 07:30"));

    EXPECT_FALSE(dialogs->save()) << "Save and Enter do nothing while the target is past";
    EXPECT_TRUE(dialogs->open());
    expectUntouched(before);

    // One minute after the fixed clock, so this is just late enough, and it shows that a refused
    // save leaves the dialog usable.
    dialog.pickTime(8, 1);
    ASSERT_TRUE(dialog.valid());
    EXPECT_TRUE(dialogs->save());

    EXPECT_FALSE(dialogs->open());
    EXPECT_EQ(stored()->dueAt, utc(2026, 12, 15, 8, 1));
    ASSERT_EQ(acks->count(), 1);
    EXPECT_EQ(acks->first(), (QVariantList{QStringLiteral(u"\ue614"), "Moved to today at 08:01", "accent"}));
    EXPECT_EQ(player->played, QStringList{"tap"});
    EXPECT_EQ(screen->toast().value("text").toString(), QStringLiteral("Moved to today at 08:01"));
}

TEST_F(CardDialogs, ATypedPhraseIsWhatGetsStored)
{
    // Already overdue, so the pickers stand at 09:00 today. The phrase leads to another day, which
    // shows that it wins over them.
    start(QStringLiteral("x"), startOfTest - hour);
    RescheduleDialogModel &dialog = openReschedule();
    dialog.setTyped(QStringLiteral("on Friday"));
    const qint64 shown = dialog.targetMs();
    ASSERT_EQ(QDateTime::fromMSecsSinceEpoch(shown, Qt::UTC).date(), QDate(2026, 12, 18));

    EXPECT_TRUE(dialogs->save());

    EXPECT_EQ(stored()->dueAt, shown);
    EXPECT_EQ(stored()->status, ReminderStatus::scheduled);
    EXPECT_EQ(screen->toast().value("text").toString(), QStringLiteral("Moved to Fri, 18 December at 09:00"));
}

TEST_F(CardDialogs, ATargetTheClockPassedWhileTheDialogStoodOpenIsNotSaved)
{
    start(QStringLiteral("x"), startOfTest + 10 * minute);
    const Reminder before = *stored();
    RescheduleDialogModel &dialog = openReschedule();
    ASSERT_TRUE(dialog.valid());

    // The target was 08:10 and the clock now says 08:11. That it was valid when the dialog opened
    // is not enough: save() has to compare with the current time.
    time.now += 11 * minute;
    EXPECT_FALSE(dialogs->save());

    EXPECT_TRUE(dialogs->open());
    EXPECT_FALSE(dialog.valid()) << "the line shows why nothing was saved";
    expectUntouched(before);
}

TEST_F(CardDialogs, CancellingAReschedulesChangesNothing)
{
    start(QStringLiteral("x"), startOfTest + hour);
    const Reminder before = *stored();
    openReschedule().setTyped(QStringLiteral("tomorrow at 9am"));

    dialogs->cancel();

    EXPECT_FALSE(dialogs->open());
    expectUntouched(before);
}

TEST_F(CardDialogs, OpeningOneDialogClosesTheOtherWithoutAResult)
{
    start(QStringLiteral("call mom"), startOfTest + hour);
    const Reminder before = *stored();
    QSignalSpy kinds(dialogs.get(), &CardDialogsModel::kindChanged);

    dialogs->openRename(id);
    dialogs->rename()->setText(QStringLiteral("changed"));
    RescheduleDialogModel &dialog = openReschedule();
    dialogs->cancel();

    // Closed to rename, rename to reschedule, reschedule to closed. Passing through a closed state
    // in between would make it four.
    EXPECT_EQ(kinds.count(), 3);
    EXPECT_EQ(dialog.reminderId(), id);
    expectUntouched(before);
}
