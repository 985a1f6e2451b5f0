// The composer over a real store and controller: the live preview, when a
// create is possible, dash typing, quick presets and sample prompts, the
// create itself with its feedback, and the fresh cards it leaves behind.
#include "app/screen/composer_model.h"

#include "app/app_controller.h"
#include "app/screen/home_screen_model.h"
#include "running_controller.h"
#include "support/temp_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;
using namespace std::chrono_literals;

namespace {

// Tuesday 15 December 2026, 08:00 UTC; the test programs run in UTC.
const qint64 startOfTest = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 tomorrowAt9 = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 minute = 60'000;

/// Notes, at the moment each sound starts, how many reminders are on
/// screen — so a test can tell whether the sound came before the write.
class CountingPlayer final : public SoundPlayer
{
public:
    // Records -1 when no counter is set, so a sound played before start() cannot be mistaken for
    // one played over an empty list.
    void play(const QString &) override { countsAtPlay.append(count ? count() : -1); }
    std::function<int()> count;
    QList<int> countsAtPlay;
};

// start() must come first in each test; until then the screen and the composer are null. The clock
// stands still unless a test moves `time.now`, while the flash, the banner and the fresh mark run
// on real timers.
class Composer : public RunningControllerTest
{
protected:
    void SetUp() override
    {
        time.now = startOfTest;
        ASSERT_TRUE(writeSoundAssets(assets, {"create"}));
        feedback.setEnabled(true);
    }

    // `prepare` fills the store for tests that need reminders to be there already; without it the
    // store starts out empty.
    void start(const std::function<void(ReminderDatabase &)> &prepare = {})
    {
        startController(feedback, prepare);
        // Evaluated when a sound plays, not here, so it counts the cards at that very moment.
        player->count = [this] { return app->activeModel()->count(); };
        screen = std::make_unique<HomeScreenModel>(app.get(), time.clock());
        // Takes the shortened timings, so tests can wait for the flash, banner and fresh mark to
        // end without taking long.
        composer = std::make_unique<ComposerModel>(app.get(), screen.get(), &feedback, time.clock(), feedbackTiming);
    }

    // The composer goes before the screen and the controller because it holds raw pointers to
    // both.
    void TearDown() override
    {
        composer.reset();
        screen.reset();
        stopController();
    }

    // Puts the cursor behind the last character, as after ordinary typing. The position counts
    // UTF-16 units, as QString::size() does.
    void type(const QString &text) { composer->applyEdit(text, static_cast<int>(text.size())); }

    QList<Reminder> active() const { return app->activeModel()->reminders(); }

    QTemporaryDir assets, sfx;
    std::shared_ptr<CountingPlayer> player = std::make_shared<CountingPlayer>();
    // Stays below the directories and the player, which its initialiser uses; members are
    // initialised in the order of declaration.
    UiFeedback feedback{{.player = player, .assetDirectory = assets.path(), .extractDirectory = sfx.path()}};
    // The banner lasts longest because two tests act while it is showing: half of it is 300 ms and
    // two thirds are 400 ms, which leaves room for a slow machine.
    ComposerModel::Timing feedbackTiming{.successFlash = 100ms, .createdBanner = 600ms, .fresh = 100ms};
    std::unique_ptr<HomeScreenModel> screen;
    std::unique_ptr<ComposerModel> composer;
};

} // namespace

// --- when a create is possible --------------------------------------------------

struct FlagsCase
{
    const char *text;
    const char *second;
    bool canCreate, hasParse, noTime, missingTitle;
};

TEST_F(Composer, CreateIsPossibleForATitleWithOrWithoutATimeButNotForBlankTextOrATimeAlone)
{
    start();
    // The second field supplies a title only when the first holds a time without one: beside a
    // blank first field, "call mom" creates nothing. missingTitle() speaks of the first field
    // alone, so it stays true even when the second one makes the create possible.
    const FlagsCase cases[] = {
        {"", "", false, false, false, false},
        {" \t  ", "call mom", false, false, false, false},
        {"tomorrow at 9", "", false, true, false, true},
        {"tomorrow at 9", "   ", false, true, false, true},
        {"tomorrow at 9", "call mom", true, true, false, true},
        {"call mom tomorrow at 9", "", true, true, false, false},
        {"  buy milk ", "", true, false, true, false},
    };
    for (const FlagsCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("'%1' / '%2'").arg(c.text, c.second).toStdString());
        composer->setSecondText(QString::fromUtf8(c.second));
        type(QString::fromUtf8(c.text));
        EXPECT_EQ(composer->canCreate(), c.canCreate);
        EXPECT_EQ(composer->hasParse(), c.hasParse);
        EXPECT_EQ(composer->noTime(), c.noTime);
        EXPECT_EQ(composer->missingTitle(), c.missingTitle);
    }
}

TEST_F(Composer, ARefusedCreateStoresNothingAndPlaysNothing)
{
    start();
    QSignalSpy counter(composer.get(), &ComposerModel::createdCounterChanged);
    // Nothing at all, nothing but white space, and a time without a title: the three ways a create
    // can be refused for its input.
    for (const char *text : {"", "   ", "tomorrow at 9"}) {
        type(QString::fromUtf8(text));
        EXPECT_FALSE(composer->handleCreate()) << text;
    }
    EXPECT_TRUE(active().isEmpty());
    // The sound comes before the write in a successful create, so the refusal has to be decided
    // earlier still, or it would be heard here.
    EXPECT_TRUE(player->countsAtPlay.isEmpty());
    EXPECT_EQ(counter.count(), 0);
    // The text typed last is still there, so a refused create does not empty the field.
    EXPECT_EQ(composer->text(), QStringLiteral("tomorrow at 9"));
}

// --- the live preview -------------------------------------------------------------

TEST_F(Composer, PreviewShowsTitleDueAndTimeLeftOrTheMutedQuestion)
{
    start();
    type(QStringLiteral("call mom tomorrow at 9"));
    EXPECT_EQ(composer->previewTitle(), QStringLiteral("call mom"));
    EXPECT_EQ(composer->dueLabel(), QStringLiteral("tomorrow at 09:00"));
    // From Tuesday 08:00 to Wednesday 09:00 is 25 hours; the label gives whole days and leaves out
    // the odd hour.
    EXPECT_EQ(composer->relativeText(), QStringLiteral("in 1 d"));
    EXPECT_EQ(composer->createLabel(), QStringLiteral("Create"));

    type(QStringLiteral("tomorrow at 9"));
    EXPECT_TRUE(composer->missingTitle());
    // With no title to show, the preview asks for one in its place.
    EXPECT_EQ(composer->previewTitle(), QStringLiteral("What to remind about?"));
}

TEST_F(Composer, PeriodicRefreshParsesAgainSoTheTimeLeftMovesOn)
{
    start();
    type(QStringLiteral("call mom at 14:00"));
    EXPECT_EQ(composer->relativeText(), QStringLiteral("in 6 h"));

    QSignalSpy preview(composer.get(), &ComposerModel::previewChanged);
    time.now += 30 * minute;
    // The test clock sends no signals, so moving it changes nothing by itself. This refresh is
    // what makes the composer work out the time left again: from 08:30 to 14:00 is 5 h 30 min.
    screen->refresh();
    EXPECT_EQ(composer->relativeText(), QStringLiteral("in 5 h 30 m"));
    // Created after the typing, the spy sees only the refresh, which must announce the new preview
    // once and not once per label.
    EXPECT_EQ(preview.count(), 1);
}

TEST_F(Composer, MorningHourAndLanguageChangesParseAgain)
{
    start();
    type(QStringLiteral("call mom tomorrow"));
    EXPECT_EQ(composer->dueLabel(), QStringLiteral("tomorrow at 09:00"));

    changeSettings([](AppSettings &s) { s.defaultMorningHour = 7; });
    // Nothing was typed again; the settings change alone led to a new parse of the text in the
    // field.
    EXPECT_EQ(composer->dueLabel(), QStringLiteral("tomorrow at 07:00"));

    changeSettings([](AppSettings &s) { s.lang = AppLang::ru; });
    // The text is still the English "call mom tomorrow", so English phrases are understood under
    // the Russian interface too, while the label follows the interface.
    EXPECT_EQ(composer->dueLabel(), QStringLiteral("завтра в 07:00"));
    // From 08:00 today to 07:00 tomorrow, one hour short of a full day.
    EXPECT_EQ(composer->relativeText(), QStringLiteral("через 23 ч"));
    EXPECT_EQ(composer->presets().value(0), QStringLiteral("через 15 минут"));
    EXPECT_EQ(composer->strings().value("newReminder").toString(), QStringLiteral("Новое напоминание"));
}

TEST_F(Composer, TextWithoutTimeIsCreatedAfterTheConfiguredMinutesTitledWithAllOfIt)
{
    start();
    type(QStringLiteral("  buy oat milk  "));
    EXPECT_EQ(composer->createLabel(), QStringLiteral("Create · In 15 min"));
    EXPECT_EQ(composer->noTimeText(),
              QStringLiteral("⏱ No time detected — press Enter/Create to remind in 15 min or pick Custom time"));

    time.now += 7'777; // creation time, not the time of typing, counts
    ASSERT_TRUE(composer->handleCreate());
    ASSERT_EQ(active().size(), 1);
    EXPECT_EQ(active()[0].text, QStringLiteral("buy oat milk"));
    // Counted from the moved clock. Had the due time been fixed while typing, it would lie 7,777
    // ms earlier.
    EXPECT_EQ(active()[0].dueAt, time.now + 15 * minute);

    // Must reach both the button and the hint, as well as the due time of the next create.
    changeSettings([](AppSettings &s) { s.defaultNoTimeMinutes = 25; });
    type(QStringLiteral("water plants"));
    EXPECT_EQ(composer->createLabel(), QStringLiteral("Create · In 25 min"));
    EXPECT_TRUE(composer->noTimeText().contains(QStringLiteral("in 25 min")));
}

TEST_F(Composer, ALineThatRepeatsIsCreatedAsASeries)
{
    start();
    type(QStringLiteral("standup tomorrow at 9"));
    EXPECT_EQ(composer->recurrenceText(), QString()) << "a one-off has no rule to show";
    QSignalSpy previews(composer.get(), &ComposerModel::previewChanged);
    type(QStringLiteral("every monday at 9 standup"));
    // The test runs on a Tuesday, so the first Monday is six days on, the 21st.
    EXPECT_EQ(composer->recurrenceText(), QStringLiteral("Every Monday, 09:00 — first: Mon, 21 December"));
    EXPECT_GE(previews.count(), 1);
    changeSettings([](AppSettings &s) { s.lang = AppLang::ru; });
    composer->recomputeParse();
    // Only the wording changes with the language: the rule was typed in English and is still
    // recognised.
    EXPECT_EQ(composer->recurrenceText(), QStringLiteral("Каждый понедельник, 09:00 — первое: пн, 21 декабря"));
    changeSettings([](AppSettings &s) { s.lang = AppLang::en; });
    type(QStringLiteral("every day at 9 standup"));
    ASSERT_TRUE(composer->handleCreate());
    ASSERT_EQ(active().size(), 1);
    const Reminder created = active()[0];
    EXPECT_EQ(created.text, QStringLiteral("standup"));
    // Stops the test here if the reminder is a one-off, because the next line dereferences the
    // recurrence.
    ASSERT_TRUE(created.recurrence);
    EXPECT_EQ(created.recurrence->rule.toText(), QStringLiteral("FREQ=DAILY"));
    // The first occurrence has not been moved, so the due time and the occurrence it stands for
    // are equal.
    EXPECT_EQ(created.occurrenceAt, created.dueAt);
    // This conversion uses local time, so the comparison with 9:00 holds only because the tests
    // run in UTC.
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(created.dueAt).time(), QTime(9, 0));
}

TEST_F(Composer, FirstRunHintOnlyWhileEveryListIsEmpty)
{
    start();
    // A precondition: with an empty store the long hint with its example is due. The create below
    // fills a list, and only the short question is left.
    ASSERT_TRUE(app->showComposerHint());
    EXPECT_EQ(composer->hintText(), QStringLiteral("What and when? — “tomorrow at 9 call mom”"));

    type(QStringLiteral("call mom tomorrow at 9"));
    ASSERT_TRUE(composer->handleCreate());
    EXPECT_EQ(composer->hintText(), QStringLiteral("What and when?"));
}

// --- dash typing ---------------------------------------------------------------------

struct DashCase
{
    const char *typed;
    int cursor;
    const char *text;
    int newCursor;
};

TEST_F(Composer, TwoHyphensFoldIntoAnEmDashAndTheCursorStaysAfterWhatWasTyped)
{
    start();
    // The new position is the length of the text before the cursor once that part has been folded.
    // For "x--y--z" at 4 this is "x--y", which becomes "x—y" and gives 3. At "a--b" with 2 only
    // "a-" lies before the cursor, which has no pair to fold, so it stays 2.
    const DashCase cases[] = {
        {"a--b", 3, "a—b", 2},      // second hyphen just typed
        {"a--b", 0, "a—b", 3},      // cursor at 0: the end
        {"a--b", 4, "a—b", 3},      // at the end
        {"a--b", 99, "a—b", 3},     // beyond the end
        {"a--b", 2, "a—b", 2},      // between the two hyphens
        {"---", 3, "—-", 2},        // three hyphens: one dash and one left over
        {"x--y--z", 4, "x—y—z", 3}, // only the dash before the cursor moves it
        {"a-b", 2, "a-b", 2},       // nothing to fold: cursor untouched
        {"😀--", 4, "😀—", 3},        // surrogate pairs count as the field counts
    };
    for (const DashCase &c : cases) {
        SCOPED_TRACE(c.typed);
        // The call stores the folded text and returns where the cursor belongs. The caller must
        // set that position itself, since folding makes the text shorter.
        const int cursor = composer->applyEdit(QString::fromUtf8(c.typed), c.cursor);
        EXPECT_EQ(composer->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(cursor, c.newCursor);
    }
}

TEST_F(Composer, HyphensInTheSecondFieldAreStoredAsAnEmDash)
{
    start();
    type(QStringLiteral("tomorrow at 9"));
    composer->setSecondText(QStringLiteral("  call -- mom "));
    ASSERT_TRUE(composer->handleCreate());
    ASSERT_EQ(active().size(), 1);
    // Outer spaces are trimmed and the pair is folded, but the spaces around the dash remain. The
    // banner below shows this same cleaned title, not the raw input.
    EXPECT_EQ(active()[0].text, QStringLiteral("call — mom"));
    EXPECT_EQ(active()[0].dueAt, tomorrowAt9);
    EXPECT_EQ(composer->bannerTitle(), QStringLiteral("call — mom"));
}

// --- presets and sample prompts ----------------------------------------------------------

struct PresetCase
{
    const char *current;
    int index;
    const char *result;
};

TEST_F(Composer, PresetIsJoinedToTheTrimmedTextByExactlyOneSpace)
{
    start();
    // In a blank field the preset ends with a space, so that typing can go on at once. After
    // existing text it is put at the end without one, and the spaces around the old text are
    // dropped.
    const PresetCase cases[] = {
        {"", 0, "in 15 minutes "},
        {"   ", 2, "in 1 hour "},
        {"call mom ", 0, "call mom in 15 minutes"},
        {"  call mom", 13, "call mom in a week"},
        {"call mom", 14, "call mom"}, // no such chip
        {"call mom", -1, "call mom"},
    };
    QSignalSpy toEnd(screen.get(), &HomeScreenModel::composerCursorToEndRequested);
    QSignalSpy focus(screen.get(), &HomeScreenModel::focusComposerRequested);
    for (const PresetCase &c : cases) {
        SCOPED_TRACE(c.current);
        type(QString::fromUtf8(c.current));
        // Cleared after the typing, so the counts below belong to applyPreset() alone.
        toEnd.clear();
        focus.clear();
        composer->applyPreset(c.index);
        EXPECT_EQ(composer->text(), QString::fromUtf8(c.result));
        // Valid indexes are 0 to 13. Any other leaves the text as it was and asks for neither the
        // focus nor the cursor.
        const bool applied = c.index >= 0 && c.index < 14;
        EXPECT_EQ(toEnd.count(), applied ? 1 : 0);
        EXPECT_EQ(focus.count(), applied ? 1 : 0);
    }
}

TEST_F(Composer, EveryPresetInEveryLanguageGivesATime)
{
    start();
    for (const AppLang lang : {AppLang::ru, AppLang::en, AppLang::fr}) {
        changeSettings([lang](AppSettings &s) { s.lang = lang; });
        ASSERT_EQ(composer->presets().size(), 14);
        for (int i = 0; i < 14; ++i) {
            SCOPED_TRACE(composer->presets()[i].toStdString());
            type(QStringLiteral("x"));
            composer->applyPreset(i);
            EXPECT_TRUE(composer->hasParse());
            // The title must be exactly "x": if the parser left over any word of a preset, it
            // would show up here. The loops cover 42 combinations of language and preset.
            EXPECT_EQ(composer->previewTitle(), QStringLiteral("x"));
        }
    }
}

struct SampleCase
{
    AppLang lang;
    int index;
    const char *text;
};

TEST_F(Composer, SamplePromptFillsTheComposerWithoutQuotationMarks)
{
    start();
    // The French texts keep a space at both ends: only the quotation marks are removed, not the
    // spaces inside them.
    const SampleCase cases[] = {
        {AppLang::ru, 0, "завтра в 9 позвонить маме"},    {AppLang::ru, 1, "через 30 минут проверить почту"},
        {AppLang::ru, 2, "в пятницу вечером отчёт"},      {AppLang::en, 0, "call mom tomorrow at 9"},
        {AppLang::en, 1, "check email in 30 minutes"},    {AppLang::en, 2, "report on Friday evening"},
        {AppLang::fr, 0, " appeler maman demain à 9 h "}, {AppLang::fr, 1, " vérifier les mails dans 30 minutes "},
        {AppLang::fr, 2, " rapport vendredi soir "},
    };
    for (const SampleCase &c : cases) {
        SCOPED_TRACE(c.text);
        changeSettings([&c](AppSettings &s) { s.lang = c.lang; });
        // Something has to be in the field, to show that a sample replaces the text, where a
        // preset is added to it.
        type(QStringLiteral("old text"));
        composer->applySample(c.index);
        EXPECT_EQ(composer->text(), QString::fromUtf8(c.text));
        // Each prompt makes a complete reminder.
        EXPECT_TRUE(composer->hasParse());
        EXPECT_FALSE(composer->missingTitle());
    }
}

TEST_F(Composer, ClearEmptiesBothFieldsAndKeepsTheFocusInTheComposer)
{
    start();
    type(QStringLiteral("tomorrow at 9"));
    composer->setSecondText(QStringLiteral("call mom"));
    QSignalSpy focus(screen.get(), &HomeScreenModel::focusComposerRequested);
    composer->clear();
    EXPECT_TRUE(composer->text().isEmpty());
    EXPECT_TRUE(composer->secondText().isEmpty());
    EXPECT_FALSE(composer->hasParse());
    EXPECT_EQ(focus.count(), 1);
}

// --- the create ------------------------------------------------------------------------

TEST_F(Composer, CreatePlaysTheSoundFirstThenStoresAndResetsTheScreen)
{
    start();
    // This tab, the open search, the draft and the second text all differ from the state after a
    // create, so each reset below is really put to the test.
    screen->selectTab(QStringLiteral("completed"));
    screen->openSearch();
    screen->setSearchText(QStringLiteral("milk"));
    composer->openDraft();
    type(QStringLiteral("call mom tomorrow at 9"));
    composer->setSecondText(QStringLiteral("left over"));
    QSignalSpy focus(screen.get(), &HomeScreenModel::focusComposerRequested);

    ASSERT_TRUE(composer->handleCreate());

    // One entry means one sound, and its 0 means that no card was on screen yet when it started.
    EXPECT_EQ(player->countsAtPlay, QList<int>{0}) << "the sound starts before the store write";
    ASSERT_EQ(active().size(), 1);
    // The second field held "left over", but the first one had a title of its own, and that one
    // wins.
    EXPECT_EQ(active()[0].text, QStringLiteral("call mom"));
    EXPECT_EQ(active()[0].dueAt, tomorrowAt9);

    EXPECT_TRUE(composer->text().isEmpty());
    EXPECT_TRUE(composer->secondText().isEmpty());
    EXPECT_FALSE(composer->open());
    EXPECT_FALSE(composer->hasParse());
    EXPECT_EQ(screen->tabName(), QStringLiteral("active"));
    EXPECT_FALSE(screen->searchOpen());
    EXPECT_TRUE(screen->searchText().isEmpty());
    EXPECT_GE(focus.count(), 1);

    EXPECT_TRUE(composer->successFlash());
    EXPECT_EQ(composer->createdCounter(), 1);
    EXPECT_TRUE(composer->bannerShown());
    EXPECT_EQ(composer->bannerDueAt(), tomorrowAt9);
    EXPECT_EQ(composer->bannerTitle(), QStringLiteral("call mom"));
    EXPECT_EQ(composer->bannerDueLabel(), QStringLiteral("tomorrow at 09:00"));

    // The flash lasts 100 ms here. The five seconds only limit how long a failing run waits; a
    // passing one goes on as soon as the flash ends.
    QTRY_VERIFY_WITH_TIMEOUT(!composer->successFlash(), 5000);
}

TEST_F(Composer, ASecondCreateReplacesTheBannerWhichThenStaysItsFullTime)
{
    start();
    const qint64 bannerMs = feedbackTiming.createdBanner.count();
    type(QStringLiteral("first in 1 hour"));
    ASSERT_TRUE(composer->handleCreate());
    QTest::qWait(int(bannerMs / 2));

    type(QStringLiteral("second in 2 hours"));
    QElapsedTimer sinceSecond;
    // Started before the create, so the measured time is never shorter than the banner's age. Both
    // comparisons with `bannerMs` below depend on that.
    sinceSecond.start();
    ASSERT_TRUE(composer->handleCreate());
    EXPECT_EQ(composer->bannerTitle(), QStringLiteral("second"));
    EXPECT_EQ(composer->createdCounter(), 2);

    // Past the first banner's end, short of the second's.
    QTest::qWait(int(bannerMs * 2 / 3));
    // On a slow machine the wait can overrun the second banner's own time. It may then rightly be
    // gone, so the check is left out.
    if (sinceSecond.elapsed() < bannerMs) {
        EXPECT_TRUE(composer->bannerShown()) << "the first create's timer must not end the second banner";
    }
    QTRY_VERIFY_WITH_TIMEOUT(!composer->bannerShown(), 5000);
    EXPECT_GE(sinceSecond.elapsed(), bannerMs);
}

TEST_F(Composer, ClosingTheBannerThenCreatingAgainGivesTheNewBannerItsOwnTime)
{
    start();
    const qint64 bannerMs = feedbackTiming.createdBanner.count();
    type(QStringLiteral("first in 1 hour"));
    ASSERT_TRUE(composer->handleCreate());
    composer->dismissBanner();
    EXPECT_FALSE(composer->bannerShown());

    // The closed banner's timer, if it were still running, would fire about 300 ms after the
    // second create, which falls within the wait below.
    QTest::qWait(int(bannerMs / 2));
    type(QStringLiteral("second in 2 hours"));
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    ASSERT_TRUE(composer->handleCreate());
    QTest::qWait(int(bannerMs * 2 / 3));
    if (sinceSecond.elapsed() < bannerMs) {
        EXPECT_TRUE(composer->bannerShown()) << "the closed banner's timer must not end the new one";
    }
}

TEST_F(Composer, AStoreThatRefusesTheWriteLeavesTheTextInPlace)
{
    start();
    // Added after start(), when the table is there. The trigger aborts each insert but leaves
    // reading alone, so the lists still work and only the create fails.
    execSql(storePath(),
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON reminders BEGIN SELECT RAISE(ABORT, 'disk full'); "
                           "END"));
    QSignalSpy errors(app.get(), &KorvantaAppState::errorOccurred);
    composer->openDraft();
    type(QStringLiteral("call mom tomorrow at 9"));

    EXPECT_FALSE(composer->handleCreate());
    EXPECT_EQ(errors.count(), 1);
    // Text and open draft stay, so the user can try again without typing it all once more. The
    // counter and the banner, which stand for success, must not move.
    EXPECT_EQ(composer->text(), QStringLiteral("call mom tomorrow at 9"));
    EXPECT_TRUE(composer->open());
    EXPECT_EQ(composer->createdCounter(), 0);
    EXPECT_FALSE(composer->bannerShown());
    EXPECT_TRUE(active().isEmpty());
}

TEST_F(Composer, TheNewCardIsFreshForAMomentAndScrolledToMinimally)
{
    start([](ReminderDatabase &db) { db.createReminder(startOfTest + 90 * minute, QStringLiteral("older")); });
    const qint64 older = active().value(0).id;
    QSignalSpy scroll(screen.get(), &HomeScreenModel::scrollToReminderRequested);

    type(QStringLiteral("call mom tomorrow at 9"));
    ASSERT_TRUE(composer->handleCreate());
    qint64 created = 0;
    // Picks out the card that is not the older one, whatever its place in the list. If there is
    // none, `created` stays 0 and the assertion below ends the test.
    for (const Reminder &r : active())
        created = r.id != older ? r.id : created;
    ASSERT_NE(created, 0);

    // Waited for rather than checked at once, so the test does not depend on the mark being set
    // before handleCreate() returns.
    QTRY_VERIFY_WITH_TIMEOUT(composer->isFresh(created), 5000);
    EXPECT_FALSE(composer->isFresh(older));
    ASSERT_EQ(scroll.count(), 1);
    EXPECT_EQ(scroll[0][0].toLongLong(), created);
    EXPECT_EQ(scroll[0][1].toInt(), screen->revealToken());
    EXPECT_TRUE(scroll[0][2].toBool()) << "minimal scroll";

    QTRY_VERIFY_WITH_TIMEOUT(composer->freshIdList().isEmpty(), 5000);
    // Still one: the end of the fresh mark must not scroll the list a second time.
    EXPECT_EQ(scroll.count(), 1);
}

// --- input that is not ordinary text -------------------------------------------------------

TEST_F(Composer, WhatIsCreatedIsWhatThePreviewShowedWhateverTheText)
{
    start();
    // Covers very long text with and without a time, characters outside the basic plane,
    // right-to-left script, control characters, half a surrogate pair, direction overrides and
    // embedded NULs. The NULs survive because QStringLiteral takes its length from the literal and
    // does not stop at the first zero.
    const QString inputs[] = {
        QString(10'000, u'a') + QStringLiteral(" tomorrow at 9"),
        QStringLiteral("word ").repeated(2'000),
        QStringLiteral("🎉 party 🎂 tomorrow at 9"),
        QStringLiteral("تذكير بالاجتماع tomorrow at 9"),
        QStringLiteral("call\u0001 mom\u0007\u001b tomorrow at 9"),
        QStringLiteral("half ") + QChar(0xD83D) + QStringLiteral(" pair in 2 hours"),
        QStringLiteral("\u202Eevil\u202C in 30 minutes"),
        QStringLiteral("\u0000null\u0000 inside"),
    };
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.left(40).toStdString());
        type(input);
        ASSERT_TRUE(composer->canCreate());
        // Title and due time are read before the create, because a successful create empties the
        // field and the preview with it.
        const bool parsed = composer->hasParse();
        // Without a recognised time there is no parsed title, and the whole text, trimmed, becomes
        // the title, due in the default 15 minutes.
        const QString title = parsed ? composer->previewTitle() : input.trimmed();
        const qint64 due = parsed ? composer->parse()->due.toMSecsSinceEpoch() : time.now + 15 * minute;
        // The inputs share one store and their reminders pile up, so the check is for one more
        // than before.
        const int before = int(active().size());
        ASSERT_TRUE(composer->handleCreate());
        const QList<Reminder> after = active();
        ASSERT_EQ(after.size(), before + 1);
        // Searches the whole list, so the test does not rely on where the new card is sorted in.
        const bool stored = std::any_of(after.begin(), after.end(),
                                        [&](const Reminder &r) { return r.text == title && r.dueAt == due; });
        EXPECT_TRUE(stored) << "stored title or due differs from the preview";
    }
}
