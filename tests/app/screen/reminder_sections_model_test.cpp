// The reminder list over a real store, controller and home screen: the
// sections of each tab with their groups, headers and empty states, what a
// card shows and offers, the card actions with their exit timing, and
// reloads reaching the view as row changes rather than a reset.
#include "app/screen/reminder_sections_model.h"

#include "app/app_controller.h"
#include "app/screen/home_screen_model.h"
#include "running_controller.h"
#include "support/temp_store.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
// The local midnights that bound the groups: a due time before tomorrowStart still belongs to
// today, one from tomorrowStart up to dayAfterStart belongs to tomorrow, and dayAfterStart itself
// is already later. With the test starting at 08:00, tomorrowStart is 16 hours ahead.
const qint64 tomorrowStart = QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 dayAfterStart = QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 minute = 60'000;

/// Receives the URLs the system would have opened.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // QDesktopServices calls this slot by its name as a string, so renaming it or changing its
    // parameter breaks the tests at run time and not at compile time.
    void open(const QUrl &url) { opened.append(url.toString()); }
};

// Fixture that stacks a HomeScreenModel and a ReminderSectionsModel on the running controller. A
// test seeds the store through start(), drives the models, calls settle() and then reads rows back
// by key. Clock readings come from time.now, which a test moves by hand, while the exit delays of
// the cards run in real time and have to be waited for.
class ReminderSections : public RunningControllerTest
{
protected:
    void SetUp() override
    {
        time.now = startOfTest;
        // The three sounds the tests expect to be played. ASSERT stops the test here if the files
        // cannot be written, as each later check on player->played would otherwise fail for an
        // unrelated reason.
        ASSERT_TRUE(writeSoundAssets(assets, {"tap", "complete", "delete"}));
        feedback.setEnabled(true);
    }

    // Has to be called once at the top of a test: until then app has no models to ask and the
    // spies are null. The prepare callback receives the database, so what it stores belongs to the
    // starting state and is not seen by the spies as a change.
    void start(const std::function<void(ReminderDatabase &)> &prepare = {})
    {
        // The order follows the dependencies: the screen needs the controller, the sections need
        // both, and the tester and spies need the sections.
        startController(feedback, prepare);
        screen = std::make_unique<HomeScreenModel>(app.get(), time.clock());
        sections = std::make_unique<ReminderSectionsModel>(app.get(), screen.get(), &feedback, time.clock());
        // Checks the model's signals against its contents during the whole test. In Fatal mode an
        // inconsistent insert, move or remove aborts the program at the faulty signal instead of
        // being noted as one failed expectation.
        tester = std::make_unique<QAbstractItemModelTester>(sections.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Watches from just after construction, so each test that calls start() also checks, in
        // TearDown, that no reset happened along the way.
        resets = std::make_unique<QSignalSpy>(sections.get(), &QAbstractItemModel::modelReset);
        acks = std::make_unique<QSignalSpy>(sections.get(), &ReminderSectionsModel::acknowledged);
    }

    void TearDown() override
    {
        // The spy is null when a test did not get as far as start(), or when it dropped the spy
        // itself after destroying the model early.
        if (resets) {
            EXPECT_EQ(resets->count(), 0) << "the rows are never reset";
        }
        // Reverse order of construction. The sections were given plain pointers to the screen and
        // the controller, and the tester watches the sections, so each object goes before the ones
        // it refers to.
        tester.reset();
        sections.reset();
        screen.reset();
        stopController();
    }

    /// Lets queued rebuilds run, as the event loop would before a frame.
    static void settle() { QCoreApplication::processEvents(); }

    // Hides the base version in order to add the settle(), so that a test can read the rows with
    // the new language or style straight after the call.
    void changeSettings(const std::function<void(AppSettings &)> &change)
    {
        RunningControllerTest::changeSettings(change);
        settle();
    }

    // Writes to the store file behind the controller's back. The list models do not learn of it by
    // themselves, so callers follow up with app->_reloadFromDb().
    void sql(const QString &statement) { execSql(storePath(), statement); }

    // The keys in row order, which describe the whole layout of a tab: "header:" plus the group,
    // "card:" plus the reminder id, "empty" or "clearTrash". Comparing this list checks order and
    // completeness at once.
    QStringList keys() const
    {
        QStringList out;
        for (int row = 0; row < sections->rowCount(); ++row)
            out << sections->index(row).data(ReminderSectionsModel::RowKeyRole).toString();
        return out;
    }

    /// One row by its key, every role by name.
    QVariantMap row(const QString &key) const
    {
        const QHash<int, QByteArray> names = sections->roleNames();
        for (int r = 0; r < sections->rowCount(); ++r) {
            const QModelIndex index = sections->index(r);
            if (index.data(ReminderSectionsModel::RowKeyRole).toString() != key)
                continue;
            QVariantMap out;
            // Reads through roleNames(), so values are looked up under the names the view uses and
            // a new role is included without a change here.
            for (auto it = names.cbegin(); it != names.cend(); ++it)
                out.insert(QString::fromLatin1(it.value()), index.data(it.key()));
            return out;
        }
        // A missing row fails the test but does not stop it: the caller gets an empty map, whose
        // values read as empty strings, false and 0. Expectations of such values would then pass,
        // and this message is what shows the real cause.
        ADD_FAILURE() << "no row " << key.toStdString();
        return {};
    }
    QVariantMap card(qint64 id) const { return row(QStringLiteral("card:%1").arg(id)); }

    // Keys in the order the card offers them, so comparing the result checks the order of the
    // buttons as well as their presence.
    static QStringList actionKeys(const QVariantMap &card)
    {
        QStringList out;
        for (const QVariant &action : card.value("actions").toList())
            out << action.toMap().value("key").toString();
        return out;
    }

    /// The last acknowledgement: icon, text, tone, destructive.
    QVariantList lastAck() const { return acks->isEmpty() ? QVariantList() : acks->last(); }

    // Searches the lists of the controller and not the rows on screen, so it also finds reminders
    // of a tab that is not selected. The first match wins, which is why texts have to be unique
    // within a test, and 0 means not found.
    qint64 idOf(const QString &text) const
    {
        for (ReminderListModel *list :
             {app->activeModel(), app->notesModel(), app->completedModel(), app->trashModel()}) {
            for (const Reminder &r : list->reminders())
                if (r.text == text)
                    return r.id;
        }
        return 0;
    }
    // Asks the database and not a list model, so a test can tell what has really been saved. It is
    // empty once a reminder has been deleted for good.
    std::optional<Reminder> stored(qint64 id) const { return app->database().getReminder(id); }

    // Members are initialised in the order of declaration, and feedback takes the paths of both
    // directories and the player in its initialiser. These, and the micros its clock advances,
    // have to stay above it.
    QTemporaryDir assets, sfx;
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    qint64 micros = 0;
    // Each sound a second after the last, so none is dropped as a burst.
    UiFeedback feedback{
        {.player = player, .assetDirectory = assets.path(), .extractDirectory = sfx.path(), .nowMicros = [this] {
             return micros += 1'000'000;
         }}};
    std::unique_ptr<HomeScreenModel> screen;
    std::unique_ptr<ReminderSectionsModel> sections;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // Both are null until start() creates them. The acks spy collects over the whole test, so a
    // test that runs several cases either clears it or looks at the last entry.
    std::unique_ptr<QSignalSpy> resets, acks;
};

} // namespace

// --- the active section --------------------------------------------------------------

struct GroupCase
{
    const char *text;
    qint64 dueAt;
    const char *group;
    const char *dueTone;
    // Empty for a card that is not overdue. The label ends with the dot that separates it from the
    // due text, while a relative text begins with one.
    const char *overdueLabel;
    bool hasRelative;
    const char *dueText;
};

TEST_F(ReminderSections, ActiveCardsFallIntoGroupsAroundNowAndTheLocalMidnights)
{
    // Sorted by due time, because the expected rows are built by walking this table once. The
    // pairs sit on the edges: due exactly now already counts as overdue, 59 minutes ahead has the
    // accent tone but 60 does not, and one millisecond before midnight is today while midnight is
    // tomorrow.
    const GroupCase cases[] = {
        {"a minute late", startOfTest - minute, "overdue", "danger", "Overdue ·", false, "today at 07:59"},
        {"due exactly now", startOfTest, "overdue", "danger", "Overdue ·", false, "today at 08:00"},
        {"in 59 minutes", startOfTest + 59 * minute, "today", "accent", "", true, "today at 08:59"},
        {"in an hour", startOfTest + 60 * minute, "today", "secondary", "", true, "today at 09:00"},
        {"last moment of today", tomorrowStart - 1, "today", "secondary", "", true, "today at 23:59"},
        {"midnight tonight", tomorrowStart, "tomorrow", "secondary", "", true, "tomorrow at 00:00"},
        {"late tomorrow", dayAfterStart - minute, "tomorrow", "secondary", "", true, "tomorrow at 23:59"},
        {"day after", dayAfterStart, "later", "secondary", "", true, "Thu, 17 December at 00:00"},
    };
    start([&](ReminderDatabase &db) {
        for (const GroupCase &c : cases)
            db.createReminder(c.dueAt, QString::fromUtf8(c.text));
    });

    QStringList expectedKeys;
    QString group;
    for (const GroupCase &c : cases) {
        // A header is expected each time the group differs from the one before, so the first case
        // gives "header:overdue" and the second gives none. The eight cases make four headers and
        // twelve rows.
        if (group != QLatin1String(c.group)) {
            group = QString::fromLatin1(c.group);
            expectedKeys << QStringLiteral("header:") + group;
        }
        expectedKeys << QStringLiteral("card:%1").arg(idOf(QString::fromUtf8(c.text)));
    }
    EXPECT_EQ(keys(), expectedKeys);

    for (const GroupCase &c : cases) {
        SCOPED_TRACE(c.text);
        const QVariantMap shown = card(idOf(QString::fromUtf8(c.text)));
        EXPECT_EQ(shown.value("dueTone").toString(), QLatin1String(c.dueTone));
        // The overdue and soon flags are derived from the other columns. Soon holds for both the
        // danger and the accent tone, so an overdue card is expected to be soon as well; the
        // secondary tone means neither.
        EXPECT_EQ(shown.value("overdue").toBool(), QLatin1String(c.group) == QLatin1String("overdue"));
        EXPECT_EQ(shown.value("soon").toBool(), QLatin1String(c.dueTone) != QLatin1String("secondary"));
        EXPECT_EQ(shown.value("overdueLabel").toString(), QString::fromUtf8(c.overdueLabel));
        EXPECT_EQ(shown.value("relativeText").toString().startsWith(QStringLiteral("· ")), c.hasRelative);
        EXPECT_EQ(shown.value("dueText").toString(), QString::fromUtf8(c.dueText));
        EXPECT_TRUE(shown.value("showMeta").toBool());
    }
    EXPECT_EQ(row("header:overdue").value("groupCount").toInt(), 2);
    EXPECT_EQ(row("header:today").value("groupCount").toInt(), 3);
    EXPECT_EQ(row("header:later").value("groupCount").toInt(), 1);

    // Time moves on: the periodic refresh regroups without a reset.
    time.now = startOfTest + 61 * minute;
    screen->refresh();
    settle();
    // At 09:01 the cards due at 08:59 and 09:00 have joined the two that were overdue from the
    // start, which makes four.
    EXPECT_EQ(row("header:overdue").value("groupCount").toInt(), 4);
    EXPECT_EQ(card(idOf("in an hour")).value("overdueLabel").toString(), QStringLiteral("Overdue ·"));
}

TEST_F(ReminderSections, CardsRefreshedAsTheClockMovesShowWhatAFreshBuildShows)
{
    // Some due times are deliberately off the full minute, by 30 and by 7 seconds, so that the
    // moments at which a card's text changes differ from card to card. The completed reminder and
    // the note are there to show that they do not change with the clock.
    start([](ReminderDatabase &db) {
        db.createReminder(startOfTest + 10 * minute + 30'000, QStringLiteral("tea"));
        db.createReminder(startOfTest + 65 * minute, QStringLiteral("call back"));
        db.createReminder(startOfTest + 5 * 60 * minute + 7'000, QStringLiteral("meeting"));
        db.createReminder(startOfTest + 72 * 60 * minute, QStringLiteral("trip"));
        db.setStatus(db.createReminder(startOfTest + 2 * minute, QStringLiteral("done one")).id, ReminderStatus::done);
        db.setStatus(db.createReminder(startOfTest, QStringLiteral("a note")).id, ReminderStatus::note);
    });
    // Takes a snapshot of a model as pairs of row key and role values, in row order. Comparing two
    // snapshots therefore finds a wrong order, a missing row and a stale value in any role.
    const auto rows = [](const ReminderSectionsModel &model) {
        QList<QPair<QString, QVariantMap>> out;
        const QHash<int, QByteArray> names = model.roleNames();
        for (int r = 0; r < model.rowCount(); ++r) {
            QVariantMap values;
            for (auto it = names.cbegin(); it != names.cend(); ++it)
                values.insert(QString::fromLatin1(it.value()), model.index(r).data(it.key()));
            out.append({values.value("rowKey").toString(), values});
        }
        return out;
    };

    // One minute on: only the cards whose time left reads differently change.
    QSignalSpy changed(sections.get(), &QAbstractItemModel::dataChanged);
    time.now = startOfTest + minute;
    screen->refresh();
    settle();
    QStringList changedKeys;
    // Reads the first index of each dataChanged signal, so the comparison below also relies on
    // every changed card being announced by a signal of its own. One signal spanning several rows
    // would contribute just its first row.
    for (const QList<QVariant> &signal : changed)
        changedKeys << signal.at(0).toModelIndex().data(ReminderSectionsModel::RowKeyRole).toString();
    // Sorting makes the order of the signals irrelevant. The expected list is written in order of
    // creation, which matches the sorted text as long as ids grow and have the same number of
    // digits; with more seeds "card:10" would sort before "card:9".
    changedKeys.sort();
    const QString tea = QStringLiteral("card:%1").arg(idOf("tea"));
    const QString callBack = QStringLiteral("card:%1").arg(idOf("call back"));
    const QString meeting = QStringLiteral("card:%1").arg(idOf("meeting"));
    EXPECT_EQ(changedKeys, (QStringList{tea, callBack, meeting})) << "the trip, days away, keeps its text";
    // Tea is due at 08:10:30 and it is now 08:01, so 9 minutes 30 seconds are left. The text says
    // 10 minutes, which shows that the remainder is not simply cut off.
    EXPECT_EQ(card(idOf("tea")).value("relativeText").toString(), QStringLiteral("· in 10 min"));

    // Every half minute past "soon" and due, then hours and a midnight on:
    // what the refreshes left is what a model built at that moment shows.
    QList<qint64> moments;
    // Steps of 30 seconds from 08:02 to 09:10 give 137 moments. They pass the due times of tea and
    // call back, and the point at which less than an hour is left for call back.
    for (qint64 at = startOfTest + 2 * minute; at <= startOfTest + 70 * minute; at += minute / 2)
        moments << at;
    // The jumps go to 20:02 and 20:03, then to one minute past midnight and to noon of the next
    // day, so that changes of the day are covered without stepping through the hours between.
    moments << startOfTest + 12 * 60 * minute + 2 * minute << startOfTest + 12 * 60 * minute + 3 * minute
            << tomorrowStart + minute << tomorrowStart + 12 * 60 * minute;
    for (const qint64 at : moments) {
        SCOPED_TRACE(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODate).toStdString());
        time.now = at;
        screen->refresh();
        settle();
        // Built on the same controller, screen and clock, so the two models can differ only
        // through what the older one kept from earlier moments. ASSERT stops at the first such
        // moment, since later ones would mostly repeat the same difference.
        const ReminderSectionsModel fresh(app.get(), screen.get(), &feedback, time.clock());
        ASSERT_EQ(rows(*sections), rows(fresh));
    }
}

struct HeaderCase
{
    AppLang lang;
    AppVisualStyle style;
    const char *overdue, *today, *notes;
};

TEST_F(ReminderSections, HeadersAreUpperCaseAndMarkedInTheTerminalStyle)
{
    // One seed for each header that is checked: a minute late for overdue, a minute ahead for
    // today, and a note.
    start([](ReminderDatabase &db) {
        db.createReminder(startOfTest - minute, QStringLiteral("late"));
        db.createReminder(startOfTest + minute, QStringLiteral("soon"));
        db.setStatus(db.createReminder(startOfTest, QStringLiteral("a note")).id, ReminderStatus::note);
    });
    const HeaderCase cases[] = {
        {AppLang::en, AppVisualStyle::classic, "OVERDUE", "TODAY", "NOTES"},
        {AppLang::en, AppVisualStyle::cyberMono, "// OVERDUE", "// TODAY", "// NOTES"},
        {AppLang::ru, AppVisualStyle::editorial, "ПРОСРОЧЕНО", "СЕГОДНЯ", "ЗАМЕТКИ"},
        {AppLang::fr, AppVisualStyle::cyberMono, "// EN RETARD", "// AUJOURD’HUI", "// NOTES"},
    };
    // The cases are applied one after another to the same running model, so each also checks that
    // a change of language or style replaces the titles that are already on screen.
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(name(c.lang).toStdString() + " " + name(c.style).toStdString());
        changeSettings([&](AppSettings &s) {
            s.lang = c.lang;
            s.visualStyle = c.style;
        });
        EXPECT_EQ(row("header:overdue").value("groupTitle").toString(), QString::fromUtf8(c.overdue));
        EXPECT_EQ(row("header:today").value("groupTitle").toString(), QString::fromUtf8(c.today));
        EXPECT_EQ(row("header:notes").value("groupTitle").toString(), QString::fromUtf8(c.notes));
    }
    // The overdue word on the card follows the language, capitalised.
    EXPECT_EQ(card(idOf("late")).value("overdueLabel").toString(), QStringLiteral("En retard ·"));
}

TEST_F(ReminderSections, NotesAloneStillShowTheirGroupAndNoteCardsHaveNoMetaNorToNotes)
{
    // Stored as a reminder an hour late and then turned into a note, so its due time would make it
    // overdue if the status were not taken into account.
    start([](ReminderDatabase &db) {
        const Reminder note = db.createReminder(startOfTest - 60 * minute, QStringLiteral("a note"));
        db.setStatus(note.id, ReminderStatus::note);
    });
    const qint64 note = idOf("a note");
    EXPECT_EQ(keys(), (QStringList{"header:notes", QStringLiteral("card:%1").arg(note)}));

    const QVariantMap shown = card(note);
    EXPECT_TRUE(shown.value("isNote").toBool());
    EXPECT_FALSE(shown.value("showMeta").toBool());
    // Past due, yet a note is never overdue or soon.
    EXPECT_FALSE(shown.value("overdue").toBool());
    EXPECT_FALSE(shown.value("soon").toBool());
    EXPECT_EQ(shown.value("relativeText").toString(), QString());
    // The same actions as on an active one-off card, without "toNotes", since the card already is
    // a note.
    EXPECT_EQ(actionKeys(shown),
              (QStringList{"done", "snooze15", "snooze60", "evening", "tom9", "custom", "rename", "delete"}));
}

// --- empty states -------------------------------------------------------------------------

TEST_F(ReminderSections, EachTabHasItsEmptyStateAndSearchMissesLeadToTheSamplePrompts)
{
    // A reminder and a note do exist, so the empty state on the active tab can come only from the
    // search. Both groups have to vanish with their headers, leaving the single row "empty".
    start([](ReminderDatabase &db) {
        db.createReminder(startOfTest + minute, QStringLiteral("buy milk"));
        db.setStatus(db.createReminder(startOfTest, QStringLiteral("a note")).id, ReminderStatus::note);
    });
    screen->setSearchText(QStringLiteral("nothing matches this"));
    settle();
    EXPECT_EQ(keys(), QStringList{"empty"});
    QVariantMap empty = row("empty");
    EXPECT_EQ(empty.value("emptyKind").toString(), QStringLiteral("active"));
    EXPECT_EQ(empty.value("emptyText").toString(), QStringLiteral("Nothing yet. Try “in an hour lunch” 🙂"));
    EXPECT_EQ(empty.value("samplePrompts").toStringList(),
              (QStringList{"“call mom tomorrow at 9”", "“check email in 30 minutes”", "“report on Friday evening”"}));

    // What one tab shows in place of cards: kind tells the view which empty state it is, text is
    // the message under it. Nothing was stored for these two tabs, so they are empty with or
    // without the search text.
    struct EmptyCase
    {
        const char *tab, *kind, *text;
    };
    const EmptyCase cases[] = {
        {"completed", "completed", "No completed reminders yet."},
        {"trash", "trash", "Trash is empty"},
    };
    for (const EmptyCase &c : cases) {
        SCOPED_TRACE(c.tab);
        screen->selectTab(QString::fromLatin1(c.tab));
        settle();
        EXPECT_EQ(keys(), QStringList{"empty"});
        empty = row("empty");
        EXPECT_EQ(empty.value("emptyKind").toString(), QLatin1String(c.kind));
        EXPECT_EQ(empty.value("emptyText").toString(), QString::fromUtf8(c.text));
        EXPECT_TRUE(empty.value("samplePrompts").toStringList().isEmpty());
    }

    // The language changes while the trash is selected. Back on the active tab the search text is
    // still set, so the empty state returns, now with the prompts in Russian.
    changeSettings([](AppSettings &s) { s.lang = AppLang::ru; });
    screen->selectTab(QStringLiteral("active"));
    settle();
    EXPECT_EQ(row("empty").value("samplePrompts").toStringList().value(0),
              QStringLiteral("«завтра в 9 позвонить маме»"));
}

// --- card content ----------------------------------------------------------------------------

struct OriginCase
{
    const char *origin; // nullptr: none
    const char *url;    // nullptr: none
    const char *originText;
    bool link;
};

TEST_F(ReminderSections, OriginIsALinkOnlyForWebAndTelegramAddressesAndOnlyThoseAreOpened)
{
    const OriginCase cases[] = {
        {"Mail bot", "https://mail.example.com/m/1", "from Mail bot", true},
        {"Mail bot", "HTTP://example.com", "from Mail bot", true},
        {"Bot", "tg://resolve?domain=korvanta_bot", "from Bot", true},
        {"Bot", "file:///etc/passwd", "from Bot", false},
        {"Bot", "javascript:alert(1)", "from Bot", false},
        {"Bot", "mailto:someone@example.com", "from Bot", false},
        {"Bot", "https://", "from Bot", false},
        {"Bot", "not a uri at all", "from Bot", false},
        {"Bot", "", "from Bot", false},
        {"Bot", nullptr, "from Bot", false},
        {nullptr, "https://example.com", "", false},
    };
    start([&](ReminderDatabase &db) {
        for (int i = 0; i < int(std::size(cases)); ++i)
            db.createReminder(startOfTest + (i + 1) * minute, QStringLiteral("case %1").arg(i));
    });
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Turns a value into an SQL literal, with a null pointer becoming NULL and so staying
        // distinct from the empty string. Quotes are not escaped, so the strings in the table must
        // not contain a single quote.
        const auto quoted = [](const char *v) {
            return v ? QStringLiteral("'%1'").arg(QString::fromUtf8(v)) : QStringLiteral("NULL");
        };
        // The first arg() puts in both strings in one pass, and the second then fills the lowest
        // marker left, which is %3. A value in the table must therefore not contain a percent sign
        // followed by a digit.
        sql(QStringLiteral("UPDATE reminders SET origin = %1, origin_url = %2 WHERE text = 'case %3'")
                .arg(quoted(cases[i].origin), quoted(cases[i].url))
                .arg(i));
    }
    app->_reloadFromDb();
    settle();

    UrlRecorder recorder;
    // Handlers are set for the schemes that must not be opened too. If one of those got through,
    // it would be counted by the recorder instead of starting a program on the machine running the
    // tests.
    const QStringList schemes{"http", "https", "tg", "file", "javascript", "mailto"};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].url ? cases[i].url : "(no url)");
        const qint64 id = idOf(QStringLiteral("case %1").arg(i));
        const QVariantMap shown = card(id);
        EXPECT_EQ(shown.value("originText").toString(), QString::fromUtf8(cases[i].originText));
        EXPECT_EQ(shown.value("originLink").toBool(), cases[i].link);
        recorder.opened.clear();
        // Called for each case, including cards that show no link, because the model has to refuse
        // such an address itself and not rely on the view leaving the text unclickable.
        sections->openOrigin(id);
        EXPECT_EQ(recorder.opened.size(), cases[i].link ? 1 : 0);
    }
    // The handlers are global to the program and point at a recorder that dies with this test, so
    // they have to be removed here. The loop above uses EXPECT and not ASSERT so that this point
    // is reached after a failure as well.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(ReminderSections, CompletedAndTrashCardsOfferTheirOwnActionsAndCompletedOnesNoTimes)
{
    // The times are chosen to tempt the model: the completed reminder is due in 30 minutes and
    // would be soon if it were active, and the binned one is 30 minutes late and would be overdue.
    start([](ReminderDatabase &db) {
        const Reminder done = db.createReminder(startOfTest + 30 * minute, QStringLiteral("done one"));
        db.setStatus(done.id, ReminderStatus::done);
        const Reminder binned = db.createReminder(startOfTest - 30 * minute, QStringLiteral("binned one"));
        db.setStatus(binned.id, ReminderStatus::cancelled);
    });
    // Sets the count on both reminders, so the empty repeat text of the completed card further
    // down comes from its status and not from a count of zero.
    sql(QStringLiteral("UPDATE reminders SET nag_count = 3"));
    app->_reloadFromDb();

    // Joins style and tone of each action as "style/tone", so that one comparison covers both for
    // the whole row of buttons.
    const auto styles = [](const QVariantMap &card) {
        QStringList out;
        for (const QVariant &action : card.value("actions").toList())
            out << action.toMap().value("style").toString() + "/" + action.toMap().value("tone").toString();
        return out;
    };

    screen->selectTab(QStringLiteral("completed"));
    settle();
    QVariantMap shown = card(idOf("done one"));
    EXPECT_TRUE(shown.value("isCompleted").toBool());
    EXPECT_FALSE(shown.value("soon").toBool()) << "due in 30 minutes, but completed";
    EXPECT_EQ(shown.value("dueTone").toString(), QStringLiteral("secondary"));
    EXPECT_EQ(shown.value("relativeText").toString(), QString());
    EXPECT_EQ(shown.value("repeatText").toString(), QString());
    EXPECT_EQ(actionKeys(shown), (QStringList{"restoreCompleted", "deleteCompleted"}));
    EXPECT_EQ(styles(shown), (QStringList{"muted/accent", "muted/danger"}));

    screen->selectTab(QStringLiteral("trash"));
    settle();
    const qint64 binned = idOf("binned one");
    // The trash starts with the row that empties it and has no group headers, unlike the active
    // tab.
    EXPECT_EQ(keys(), (QStringList{"clearTrash", QStringLiteral("card:%1").arg(binned)}));
    EXPECT_EQ(row("clearTrash").value("clearTrashLabel").toString(), QStringLiteral("Empty Trash on this device"));
    shown = card(binned);
    EXPECT_TRUE(shown.value("isTrash").toBool());
    EXPECT_FALSE(shown.value("overdue").toBool()) << "past due, but in the trash";
    EXPECT_EQ(shown.value("overdueLabel").toString(), QString());
    EXPECT_EQ(shown.value("repeatText").toString(), QStringLiteral("Repeats: 3"));
    EXPECT_EQ(actionKeys(shown), (QStringList{"restore", "deleteForever"}));
    EXPECT_EQ(styles(shown), (QStringList{"primary/accent", "muted/danger"}));
}

TEST_F(ReminderSections, ActiveCardsOfferTheFullRowAndTitleFallsBackForBlankText)
{
    // Three spaces and not an empty text: a title has to contain something other than white space
    // to be used.
    start([](ReminderDatabase &db) { db.createReminder(startOfTest + 90 * minute, QStringLiteral("   ")); });
    const qint64 id = app->activeModel()->reminders().value(0).id;
    const QVariantMap shown = card(id);
    EXPECT_EQ(shown.value("title").toString(), QStringLiteral("Message"));
    EXPECT_EQ(shown.value("relativeText").toString(), QStringLiteral("· in 1 h 30 m"));
    const QVariantList actions = shown.value("actions").toList();
    EXPECT_EQ(actionKeys(shown), (QStringList{"done", "snooze15", "snooze60", "evening", "tom9", "custom", "toNotes",
                                              "rename", "delete"}));
    QStringList labels;
    for (const QVariant &action : actions) {
        labels << action.toMap().value("label").toString();
        // Checks just that an icon is set. The label is added to the message because the loop
        // would otherwise not say which action lacks one.
        EXPECT_FALSE(action.toMap().value("icon").toString().isEmpty()) << labels.last().toStdString();
    }
    EXPECT_EQ(labels, (QStringList{"Done", "+15 min", "+1 hour", "This evening", "Tomorrow morning", "Custom time",
                                   "To notes", "Rename", "Delete"}));
    EXPECT_EQ(actions.first().toMap().value("style").toString(), QStringLiteral("primary"));
    EXPECT_EQ(actions.last().toMap().value("style").toString(), QStringLiteral("dangerChip"));
}

TEST_F(ReminderSections, ExpandingOneCardCollapsesTheOtherAndFreshCardsGlowInAccent)
{
    start([](ReminderDatabase &db) {
        db.createReminder(startOfTest + minute, QStringLiteral("first"));
        db.createReminder(startOfTest + 2 * minute, QStringLiteral("second"));
    });
    const qint64 first = idOf("first"), second = idOf("second");
    // The screen holds a single expanded id, so expanding the second card is enough to collapse
    // the first. The rows follow after settle(), whereas expandedCardId() can be read straight
    // away, as the check after the last toggle does; 0 stands for no card.
    sections->toggleExpanded(first);
    settle();
    EXPECT_TRUE(card(first).value("expanded").toBool());
    sections->toggleExpanded(second);
    settle();
    EXPECT_FALSE(card(first).value("expanded").toBool());
    EXPECT_TRUE(card(second).value("expanded").toBool());
    sections->toggleExpanded(second);
    EXPECT_EQ(screen->expandedCardId(), 0);

    sections->setFreshIds({second});
    settle();
    EXPECT_TRUE(card(second).value("fresh").toBool());
    EXPECT_EQ(card(second).value("highlight").toString(), QStringLiteral("accent"));
    EXPECT_EQ(card(first).value("highlight").toString(), QString());
}

// --- actions ----------------------------------------------------------------------------------

TEST_F(ReminderSections, DoneTappedTwiceCompletesOnceAfterTheExitAnimation)
{
    start([](ReminderDatabase &db) { db.createReminder(startOfTest + 60 * minute, QStringLiteral("call mom")); });
    const qint64 id = idOf("call mom");
    // Counts arrivals in the completed list. A reminder completed twice would end with the same
    // status, so the stored status alone could not show a repetition.
    QSignalSpy completedRows(app->completedModel(), &QAbstractItemModel::rowsInserted);
    sections->toggleExpanded(id);

    // A real clock, because the exit runs on real timers that time.now does not influence. It is
    // started before the first tap, so the elapsed time is never shorter than the time the exit
    // has been running.
    QElapsedTimer since;
    since.start();
    sections->activate(id, QStringLiteral("done"));
    sections->activate(id, QStringLiteral("done"));
    // The circle is a second way to the same completion and has to respect an exit already started
    // through the action.
    sections->completeFromCircle(id);
    settle();

    EXPECT_EQ(player->played, QStringList{"complete"});
    ASSERT_EQ(acks->count(), 1);
    EXPECT_EQ(lastAck(), (QVariantList{QStringLiteral(u"\ue5ca"), "Done!", "success", false}));
    EXPECT_EQ(screen->toast().value("text").toString(), QStringLiteral("Done!"));
    EXPECT_EQ(screen->expandedCardId(), 0);
    // The reminder is still stored as scheduled at this point and the card is still a row;
    // exitKind and exitDelay are what the view plays the exit from.
    const QVariantMap exiting = card(id);
    EXPECT_EQ(exiting.value("exitKind").toString(), QStringLiteral("complete"));
    EXPECT_EQ(exiting.value("exitDelay").toInt(), 520);
    EXPECT_EQ(exiting.value("highlight").toString(), QStringLiteral("success"));

    // Not before the exit (520 ms) and its collapse (320 ms) have played.
    QTest::qWait(780);
    // Read before the clock is checked below. If less than 840 ms have passed even after the read,
    // the read itself was certainly in time; the other way round, a pause between the two steps
    // could let a completed status look early.
    const ReminderStatus early = stored(id)->status;
    // Only provable while the machine kept up: a late wake-up may pass 840 ms.
    if (since.elapsed() < 840) {
        EXPECT_EQ(early, ReminderStatus::scheduled);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(id)->status == ReminderStatus::done; }, 2000));
    settle();
    EXPECT_EQ(sections->rowOfReminder(id), -1);
    EXPECT_EQ(keys(), QStringList{"empty"});

    // Longer than the 840 ms of a full exit, so a second completion started by one of the extra
    // taps would have arrived by now and be counted.
    QTest::qWait(900);
    EXPECT_EQ(completedRows.count(), 1);
    EXPECT_EQ(acks->count(), 1);
}

struct ExitCase
{
    const char *tab;
    ReminderStatus startStatus; // how the reminder is stored before the action
    const char *action;         // an action key, or "circle"
    const char *exitKind;
    // How long the reminder has to stay untouched, counted from the action in real milliseconds.
    // It is 700 for a card that is deleted and 320 for one that is removed because it moves to
    // another list.
    int waitsAtLeastMs;
    const char *ackText;
    const char *ackTone;
    bool destructive;
    const char *sound;
    std::optional<ReminderStatus> endStatus; // none: gone for good
};

TEST_F(ReminderSections, ActionsThatTakeACardAwayAcknowledgeAtOnceAndActAfterItsExit)
{
    // The circle means "restore" on the trash and completed tabs, so its rows repeat those of the
    // matching action. A completed reminder comes back 15 minutes from now, at 08:15, as its old
    // time of 06:00 has passed.
    const ExitCase cases[] = {
        {"active", ReminderStatus::scheduled, "delete", "delete", 700, "Moved to trash", "danger", true, "delete",
         ReminderStatus::cancelled},
        {"completed", ReminderStatus::done, "deleteCompleted", "delete", 700, "Moved to trash", "danger", true,
         "delete", ReminderStatus::cancelled},
        {"trash", ReminderStatus::cancelled, "deleteForever", "delete", 700, "Deleted permanently", "danger", true,
         "delete", std::nullopt},
        {"trash", ReminderStatus::cancelled, "restore", "remove", 320, "Restored", "success", false, "tap",
         ReminderStatus::scheduled},
        {"trash", ReminderStatus::cancelled, "circle", "remove", 320, "Restored", "success", false, "tap",
         ReminderStatus::scheduled},
        {"completed", ReminderStatus::done, "restoreCompleted", "remove", 320, "Moved to today at 08:15", "accent",
         false, "tap", ReminderStatus::scheduled},
        {"completed", ReminderStatus::done, "circle", "remove", 320, "Moved to today at 08:15", "accent", false, "tap",
         ReminderStatus::scheduled},
    };
    start([&](ReminderDatabase &db) {
        // Each case has a reminder of its own, so what an earlier case moved to the trash or
        // restored does not affect a later one.
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const Reminder r = db.createReminder(startOfTest - 2 * 60 * minute, QStringLiteral("case %1").arg(i));
            db.setStatus(r.id, cases[i].startStatus);
        }
    });
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const ExitCase &c = cases[i];
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.tab), QLatin1String(c.action)).toStdString());
        const qint64 id = idOf(QStringLiteral("case %1").arg(i));
        const ReminderStatus before = stored(id)->status;
        screen->selectTab(QString::fromLatin1(c.tab));
        settle();
        // The player and the spy are shared by the cases, so they are emptied to make the counts
        // below belong to this action alone.
        player->played.clear();
        acks->clear();
        QElapsedTimer since;
        since.start();

        if (QLatin1String(c.action) == QLatin1String("circle"))
            sections->completeFromCircle(id);
        else
            sections->activate(id, QString::fromLatin1(c.action));
        sections->activate(id, QString::fromLatin1(c.action)); // ignored while exiting
        settle();

        EXPECT_EQ(card(id).value("exitKind").toString(), QLatin1String(c.exitKind));
        ASSERT_EQ(acks->count(), 1);
        EXPECT_EQ(lastAck().value(1).toString(), QString::fromUtf8(c.ackText));
        EXPECT_EQ(lastAck().value(2).toString(), QLatin1String(c.ackTone));
        EXPECT_EQ(lastAck().value(3).toBool(), c.destructive);
        EXPECT_EQ(player->played, QStringList{QString::fromLatin1(c.sound)});

        // Wakes 40 ms before the limit, at 660 or 280 ms, to catch a controller called too early.
        // The status is read before the elapsed time is checked, so a slow machine skips the check
        // and does not fail it.
        QTest::qWait(c.waitsAtLeastMs - 40);
        const ReminderStatus early = stored(id)->status;
        if (since.elapsed() < c.waitsAtLeastMs) {
            EXPECT_EQ(early, before) << "the controller waits for the exit";
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<Reminder> now = stored(id);
                // With an expected status the reminder has to exist and carry it; without one it
                // has to be gone from the store altogether.
                return c.endStatus ? now && now->status == *c.endStatus : !now;
            },
            2000));
        settle();
        EXPECT_EQ(sections->rowOfReminder(id), -1);
        if (QLatin1String(c.action) == QLatin1String("restoreCompleted")) {
            // 08:15, the same time the acknowledgement promised to the user.
            EXPECT_EQ(stored(id)->dueAt, startOfTest + 15 * minute);
        }
    }
}

struct AtOnceCase
{
    const char *action;
    const char *ackIcon;
    const char *ackText;
    qint64 dueAt; // 0: unchanged
    ReminderStatus status;
};

TEST_F(ReminderSections, SnoozePresetsAndToNotesActAtOnceCollapseAndAcknowledge)
{
    // All cases start at 11:00, well away from now, to show that presets count from the current
    // time: "snooze15" gives 08:15 and not 11:15. The evening is 19:00 today, eleven hours after
    // the start, and "tom9" is 09:00 tomorrow.
    const qint64 due = startOfTest + 3 * 60 * minute;
    const AtOnceCase cases[] = {
        {"snooze15", "\ue046", "Moved to today at 08:15", startOfTest + 15 * minute, ReminderStatus::scheduled},
        {"snooze60", "\ue046", "Moved to today at 09:00", startOfTest + 60 * minute, ReminderStatus::scheduled},
        {"evening", "\ue614", "Moved to this evening", startOfTest + 11 * 60 * minute, ReminderStatus::scheduled},
        {"tom9", "\ue614", "Moved to tomorrow morning", tomorrowStart + 9 * 60 * minute, ReminderStatus::scheduled},
        {"toNotes", "\uf1fc", "Moved to notes", 0, ReminderStatus::note},
    };
    start([&](ReminderDatabase &db) {
        for (int i = 0; i < int(std::size(cases)); ++i)
            db.createReminder(due, QStringLiteral("case %1").arg(i));
    });
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const AtOnceCase &c = cases[i];
        SCOPED_TRACE(c.action);
        const qint64 id = idOf(QStringLiteral("case %1").arg(i));
        // Expanded first, as the check that the action collapses the card would otherwise pass
        // without the action doing anything.
        sections->toggleExpanded(id);
        player->played.clear();

        sections->activate(id, QString::fromLatin1(c.action));

        // Read without a settle() or a wait, which is the point of the test: these actions are
        // stored before activate() returns, unlike those that play an exit first.
        const Reminder after = *stored(id);
        EXPECT_EQ(after.status, c.status);
        if (c.dueAt != 0) {
            EXPECT_EQ(after.dueAt, c.dueAt);
        }
        EXPECT_EQ(screen->expandedCardId(), 0);
        EXPECT_EQ(lastAck(),
                  (QVariantList{QString::fromUtf8(c.ackIcon), QString::fromUtf8(c.ackText), "accent", false}));
        EXPECT_EQ(player->played, QStringList{"tap"});
        settle();
        EXPECT_EQ(card(id).value("exitKind").toString(), QString()) << "stays in its list, no exit";
    }
    EXPECT_EQ(card(idOf("case 4")).value("isNote").toBool(), true);
}

TEST_F(ReminderSections, CustomTimeAndRenameOpenTheirDialogsAndChangeNothing)
{
    start([](ReminderDatabase &db) { db.createReminder(startOfTest + 60 * minute, QStringLiteral("x")); });
    const qint64 id = idOf("x");
    QSignalSpy reschedule(sections.get(), &ReminderSectionsModel::rescheduleRequested);
    QSignalSpy rename(sections.get(), &ReminderSectionsModel::renameRequested);
    // The whole reminder is kept and compared at the end, so a change to any field that its
    // comparison covers is noticed, not just one to the time or the text.
    const Reminder before = *stored(id);

    sections->toggleExpanded(id);
    sections->activate(id, QStringLiteral("custom"));
    EXPECT_EQ(screen->expandedCardId(), 0);
    sections->toggleExpanded(id);
    sections->activate(id, QStringLiteral("rename"));
    EXPECT_EQ(screen->expandedCardId(), 0);

    ASSERT_EQ(reschedule.count(), 1);
    EXPECT_EQ(reschedule.first().value(0).toLongLong(), id);
    ASSERT_EQ(rename.count(), 1);
    EXPECT_EQ(rename.first().value(0).toLongLong(), id);
    EXPECT_EQ(*stored(id), before);
    EXPECT_EQ(acks->count(), 0);
}

TEST_F(ReminderSections, ActionsACardDoesNotOfferOrOnCardsNotShownAreIgnored)
{
    start([](ReminderDatabase &db) {
        db.createReminder(startOfTest + 60 * minute, QStringLiteral("active"));
        db.setStatus(db.createReminder(startOfTest, QStringLiteral("note")).id, ReminderStatus::note);
        db.setStatus(db.createReminder(startOfTest, QStringLiteral("binned")).id, ReminderStatus::cancelled);
    });
    // Keys that the card does not offer, an unknown key, an empty one, and a valid one with a
    // trailing space, which shows that keys are compared exactly. The binned reminder is refused
    // even its own action while its tab is not selected.
    const struct
    {
        const char *text;
        const char *action;
    } cases[] = {
        {"note", "toNotes"},   {"active", "restore"}, {"active", "deleteForever"}, {"active", "launch"},
        {"active", ""},        {"binned", "done"},    {"binned", "deleteForever"}, // the trash is not shown
        {"active", "delete "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.action);
        const qint64 id = idOf(QString::fromLatin1(c.text));
        const Reminder before = *stored(id);
        sections->activate(id, QString::fromLatin1(c.action));
        // Lets queued work run but does not wait for an exit, which takes 320 ms or more. An exit
        // started by mistake is caught by the checks after the loop, since it would have
        // acknowledged and played its sound at once.
        QTest::qWait(0);
        EXPECT_EQ(*stored(id), before);
    }
    // An id that belongs to no reminder, tried on each of the three entry points that take one
    // from the view.
    sections->activate(987654, QStringLiteral("done"));
    sections->completeFromCircle(987654);
    sections->openOrigin(987654);
    EXPECT_EQ(acks->count(), 0);
    EXPECT_TRUE(player->played.isEmpty());
}

TEST_F(ReminderSections, EmptyingTheTrashAsksNothingAndLeavesTheEmptyState)
{
    start([](ReminderDatabase &db) {
        for (const char *text : {"one", "two"})
            db.setStatus(db.createReminder(startOfTest, QString::fromLatin1(text)).id, ReminderStatus::cancelled);
    });
    screen->toggleTrash();
    settle();
    sections->toggleExpanded(idOf("one"));
    ASSERT_EQ(keys().value(0), QStringLiteral("clearTrash"));

    // There is no exit to wait for here: the checks that follow run before any event is processed,
    // and the trash is expected to be empty already.
    sections->clearTrash();

    EXPECT_EQ(app->trashModel()->count(), 0);
    EXPECT_EQ(screen->expandedCardId(), 0);
    EXPECT_EQ(lastAck(), (QVariantList{QStringLiteral(u"\uf0ff"), "Trash emptied", "danger", true}));
    EXPECT_EQ(player->played, QStringList{"delete"});
    settle();
    EXPECT_EQ(keys(), QStringList{"empty"});
    EXPECT_EQ(row("empty").value("emptyKind").toString(), QStringLiteral("trash"));
}

TEST_F(ReminderSections, AnExitStillPendingWhenTheListGoesAwayNeverReachesTheController)
{
    start([](ReminderDatabase &db) { db.createReminder(startOfTest + 60 * minute, QStringLiteral("x")); });
    const qint64 id = idOf("x");
    // Starts the exit, whose end would complete the reminder about 840 ms later. The model is
    // destroyed before that, after the tester that watches it, and dropping the resets spy makes
    // TearDown skip its check.
    sections->activate(id, QStringLiteral("done"));
    tester.reset();
    sections.reset();
    resets.reset();
    // Long enough for the exit to have ended, so a timer that outlived the model would have
    // completed the reminder by now.
    QTest::qWait(1000);
    EXPECT_EQ(stored(id)->status, ReminderStatus::scheduled);
}

// --- row-level changes --------------------------------------------------------------------------

TEST_F(ReminderSections, ReloadsMoveInsertAndRemoveRowsAndKeepEveryOtherCardsRow)
{
    start([](ReminderDatabase &db) {
        db.createReminder(startOfTest + 10 * minute, QStringLiteral("stays"));
        db.createReminder(startOfTest + 20 * minute, QStringLiteral("goes to notes"));
        db.createReminder(tomorrowStart + 60 * minute, QStringLiteral("tomorrow"));
    });
    const qint64 stays = idOf("stays"), moving = idOf("goes to notes");
    // A persistent index follows its row when the row moves and becomes invalid when it is
    // removed. That is how the checks below tell a card that moved from one that was taken out and
    // put in again.
    const QPersistentModelIndex staysRow = sections->index(sections->rowOfReminder(stays));
    QPersistentModelIndex movingRow = sections->index(sections->rowOfReminder(moving));
    QSignalSpy inserted(sections.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(sections.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(sections.get(), &QAbstractItemModel::rowsMoved);

    // A new card, a card moving from one group to another, a new group.
    app->createReminder(startOfTest - minute, QStringLiteral("late"));
    // The card leaves the controller's active list for its notes list, yet both are shown on the
    // same tab, so the sections have to recognise it as the same row.
    app->moveToNotes(moving);
    settle();

    const qint64 late = idOf("late");
    EXPECT_EQ(keys(), (QStringList{"header:overdue", QStringLiteral("card:%1").arg(late), "header:today",
                                   QStringLiteral("card:%1").arg(stays), "header:tomorrow",
                                   QStringLiteral("card:%1").arg(idOf("tomorrow")), "header:notes",
                                   QStringLiteral("card:%1").arg(moving)}));
    EXPECT_EQ(staysRow.data(ReminderSectionsModel::ReminderIdRole).toLongLong(), stays);
    EXPECT_EQ(movingRow.data(ReminderSectionsModel::ReminderIdRole).toLongLong(), moving)
        << "a card changing group moves, it is not removed and inserted";
    EXPECT_TRUE(movingRow.data(ReminderSectionsModel::IsNoteRole).toBool());
    EXPECT_GE(inserted.count(), 1);
    EXPECT_GE(moved.count(), 1);
    // Nothing may be removed at all: "stays" keeps the today header in use, and the moved card
    // goes without a removal.
    EXPECT_EQ(removed.count(), 0);

    // Another tab swaps every card; back again, the first card has a new row.
    screen->selectTab(QStringLiteral("completed"));
    settle();
    // The card is not on the completed tab, so its row was really removed and the index does not
    // come back to life with the later return to the active tab.
    EXPECT_FALSE(staysRow.isValid());
    screen->selectTab(QStringLiteral("active"));
    settle();
    // Row 3, after the overdue header, the late card and the today header.
    EXPECT_EQ(sections->rowOfReminder(stays), 3);
}

#include "reminder_sections_model_test.moc"

// --- series -------------------------------------------------------------------------------

namespace {

/// A series of `rule` from `start` at 09:00 (UTC, the tests' zone).
Recurrence seriesOf(const char *rule, QDate start)
{
    // Both results are dereferenced without a check, so pass only rule texts that parse and a
    // start date that fits the rule, such as a Monday for BYDAY=MO.
    return *Recurrence::make({start, QTime(9, 0)}, *RecurrenceRule::fromText(QString::fromLatin1(rule)));
}

// The same 09:00 as in seriesOf(), so that the first due time handed to createSeries() agrees with
// the start of its series.
qint64 at9(QDate day)
{
    return QDateTime(day, QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

TEST_F(ReminderSections, ASeriesCardShowsItsRuleInWordsAndOffersStopRepeatingBesideDone)
{
    const QDate monday(2026, 12, 21);
    start([&](ReminderDatabase &db) {
        db.createSeries(at9(monday), QStringLiteral("stand-up"), seriesOf("FREQ=WEEKLY;BYDAY=MO", monday));
        db.createSeries(at9(QDate(2026, 12, 16)), QStringLiteral("pills"),
                        seriesOf("FREQ=DAILY;COUNT=3", QDate(2026, 12, 16)));
        db.createReminder(startOfTest + 60 * minute, QStringLiteral("once"));
    });
    const QVariantMap standUp = card(idOf("stand-up"));
    EXPECT_EQ(standUp.value("recurrenceText").toString(), QStringLiteral("Every Monday"));
    EXPECT_EQ(standUp.value("dueText").toString(), QStringLiteral("Mon, 21 December at 09:00"));
    // "stopRepeating" comes directly after "done", at index 1, and the label checks below fetch it
    // by that position. The other actions keep the order they have on a one-off card.
    EXPECT_EQ(actionKeys(standUp), (QStringList{"done", "stopRepeating", "snooze15", "snooze60", "evening", "tom9",
                                                "custom", "toNotes", "rename", "delete"}));
    const QVariantMap stop = standUp.value("actions").toList().at(1).toMap();
    EXPECT_EQ(stop.value("label").toString(), QStringLiteral("Stop repeating"));
    EXPECT_FALSE(stop.value("icon").toString().isEmpty());
    EXPECT_EQ(card(idOf("pills")).value("recurrenceText").toString(), QStringLiteral("Every day, 3 times left"));

    const QVariantMap once = card(idOf("once"));
    EXPECT_EQ(once.value("recurrenceText").toString(), QString());
    EXPECT_FALSE(actionKeys(once).contains("stopRepeating"));
    // A one-off's card cannot be made to stop repeating.
    sections->activate(idOf("once"), QStringLiteral("stopRepeating"));
    settle();
    EXPECT_EQ(stored(idOf("once"))->status, ReminderStatus::scheduled);

    // The words for the rule are made anew in each language from the stored rule, and the card
    // already on screen has to pick them up.
    changeSettings([](AppSettings &s) { s.lang = AppLang::ru; });
    EXPECT_EQ(card(idOf("stand-up")).value("recurrenceText").toString(), QStringLiteral("Каждый понедельник"));
    EXPECT_EQ(card(idOf("stand-up")).value("actions").toList().at(1).toMap().value("label").toString(),
              QStringLiteral("Больше не повторять"));
    changeSettings([](AppSettings &s) { s.lang = AppLang::fr; });
    EXPECT_EQ(card(idOf("stand-up")).value("recurrenceText").toString(), QStringLiteral("Tous les lundis"));
}

TEST_F(ReminderSections, DoneOnASeriesPlaysTheCompletionAndTheCardStaysAtItsNextOccurrence)
{
    const QDate monday(2026, 12, 21);
    start([&](ReminderDatabase &db) {
        // The first series has no end, so completing 21 December leads to 28 December even though
        // the day has not come yet. The second has COUNT=1 and thus nothing after its only
        // occurrence, which makes "done" final.
        db.createSeries(at9(monday), QStringLiteral("stand-up"), seriesOf("FREQ=WEEKLY;BYDAY=MO", monday));
        db.createSeries(at9(QDate(2026, 12, 15)), QStringLiteral("last one"),
                        seriesOf("FREQ=DAILY;COUNT=1", QDate(2026, 12, 15)));
    });
    const qint64 id = idOf("stand-up");
    QSignalSpy focus(sections.get(), &ReminderSectionsModel::focusRequested);
    sections->activate(id, QStringLiteral("done"));
    // A second tap while the card is still playing must not skip a week: the series is to end up
    // on 28 December and not on 4 January.
    sections->activate(id, QStringLiteral("done"));
    settle();

    ASSERT_EQ(focus.count(), 1);
    EXPECT_EQ(focus.first().value(0).toLongLong(), id) << "the card stays, and the keyboard with it";
    EXPECT_EQ(player->played, QStringList{"complete"});
    ASSERT_EQ(acks->count(), 1);
    EXPECT_EQ(lastAck(), (QVariantList{QStringLiteral(u"\ue5ca"), "Next: Mon, 28 December, 09:00", "success", false}));
    // The advancing flag stands in for an exit here. The card shows the success highlight like a
    // completed one, but exitKind stays empty because the row is not going to leave.
    const QVariantMap playing = card(id);
    EXPECT_TRUE(playing.value("advancing").toBool());
    EXPECT_EQ(playing.value("exitKind").toString(), QString()) << "the card does not leave";
    EXPECT_EQ(playing.value("highlight").toString(), QStringLiteral("success"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(id)->dueAt == at9(QDate(2026, 12, 28)); }, 2000));
    settle();
    const Reminder moved = *stored(id);
    EXPECT_EQ(moved.status, ReminderStatus::scheduled);
    // The occurrence moves together with the due time; were it left at 21 December, the two would
    // disagree about which date of the series the card stands for.
    EXPECT_EQ(moved.occurrenceAt, at9(QDate(2026, 12, 28)));
    const QVariantMap after = card(id);
    EXPECT_FALSE(after.value("advancing").toBool());
    EXPECT_EQ(after.value("dueText").toString(), QStringLiteral("Mon, 28 December at 09:00"));
    EXPECT_EQ(after.value("recurrenceText").toString(), QStringLiteral("Every Monday"));

    // The last occurrence of a series is completed as a one-off is.
    const qint64 last = idOf("last one");
    // Follows the route of a one-off from here: the plain "Done!" with no next date, an exit of
    // kind "complete", and the done status in the store.
    sections->activate(last, QStringLiteral("done"));
    settle();
    EXPECT_EQ(lastAck().value(1).toString(), QStringLiteral("Done!"));
    EXPECT_EQ(card(last).value("exitKind").toString(), QStringLiteral("complete"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(last)->status == ReminderStatus::done; }, 2000));
}

TEST_F(ReminderSections, StopRepeatingCompletesTheSeriesAfterItsExit)
{
    const QDate monday(2026, 12, 21);
    start([&](ReminderDatabase &db) {
        db.createSeries(at9(monday), QStringLiteral("stand-up"), seriesOf("FREQ=WEEKLY;BYDAY=MO", monday));
    });
    const qint64 id = idOf("stand-up");
    sections->activate(id, QStringLiteral("stopRepeating"));
    settle();
    EXPECT_EQ(lastAck(), (QVariantList{QStringLiteral(u"\ue5ca"), "Repeating stopped", "success", false}));
    // The card leaves with the same exit as a completed one, although the rule would still have
    // had occurrences to offer.
    EXPECT_EQ(card(id).value("exitKind").toString(), QStringLiteral("complete"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(id)->status == ReminderStatus::done; }, 2000));
    // In contrast to "done", which would have moved the series on to 28 December, the due time
    // stays at the 21st.
    EXPECT_EQ(stored(id)->dueAt, at9(monday)) << "nothing but the status moves";
    settle();
    EXPECT_EQ(sections->rowOfReminder(id), -1);
}

// --- where the keyboard goes after an action ---------------------------------------------

struct FocusCase
{
    // Becomes part of the test's name, so it has to be unique in the table and consist of letters,
    // digits and underscores.
    const char *name;
    const char *tab;
    /// The card acted on, by its title; "clearTrash" empties the trash.
    const char *card;
    /// An action key, "circle", or "dialog" (a dialog of the card has closed).
    const char *action;
    /// The card that gets the keyboard, by its title; "" for the list itself.
    const char *focused;
};

// Runs one body for each FocusCase, with the models and helpers of ReminderSections at hand.
class KeyboardAfterAnAction : public ReminderSections, public ::testing::WithParamInterface<FocusCase>
{};

TEST_P(KeyboardAfterAnAction, StaysOnTheCardOrMovesToItsNeighbourOrTheList)
{
    const FocusCase &c = GetParam();
    // The three active cards fall into three groups, overdue, today and later, so a header lies
    // between any two neighbours and has to be skipped. The trash has two cards, for a handover,
    // and the completed tab has one, for the case where no neighbour is left.
    start([](ReminderDatabase &db) {
        db.createReminder(startOfTest - 60 * minute, QStringLiteral("first"));
        db.createReminder(startOfTest + 60 * minute, QStringLiteral("second"));
        db.createReminder(dayAfterStart + 60 * minute, QStringLiteral("third"));
        for (const char *title : {"binned one", "binned two"}) {
            const Reminder r = db.createReminder(startOfTest, QString::fromLatin1(title));
            db.setStatus(r.id, ReminderStatus::cancelled);
        }
        const Reminder done = db.createReminder(startOfTest, QStringLiteral("done alone"));
        db.setStatus(done.id, ReminderStatus::done);
    });
    screen->selectTab(QString::fromLatin1(c.tab));
    settle();
    QSignalSpy focus(sections.get(), &ReminderSectionsModel::focusRequested);
    const QString action = QString::fromLatin1(c.action);
    const qint64 id = idOf(QString::fromLatin1(c.card));
    // For this row the card column names no reminder, so idOf() gave 0 above and the id is not
    // used.
    if (QLatin1String(c.card) == QLatin1String("clearTrash"))
        sections->clearTrash();
    else if (action == QLatin1String("circle"))
        sections->completeFromCircle(id);
    else if (action == QLatin1String("dialog"))
        sections->returnFocusTo(id);
    else
        sections->activate(id, action);

    // Actions with an exit may ask for the focus only after it has played, so the request is
    // waited for. The settle() afterwards gives a second, unwanted request the chance to show up
    // before the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !focus.isEmpty(); }, 2000)) << "no focus request";
    settle();
    ASSERT_EQ(focus.count(), 1) << "one request per action";
    // The request carries 0 when the list itself is to get the keyboard. A misspelt title would
    // turn into 0 as well and so silently change what the case expects.
    const qint64 expected = *c.focused ? idOf(QString::fromLatin1(c.focused)) : 0;
    EXPECT_EQ(focus.first().value(0).toLongLong(), expected);
    if (expected != 0) {
        EXPECT_GE(sections->rowOfReminder(expected), 0) << "the card asked for is listed when it is asked for";
    }
}

// The next card is preferred, and the previous one is used when there is none: finishing "second"
// leads to "third", finishing "third" leads back to "second". A card that stays on its tab keeps
// the keyboard wherever it goes, as "first" does when the snooze takes it from overdue at 07:00 to
// today at 08:15.
INSTANTIATE_TEST_SUITE_P(
    CardActions, KeyboardAfterAnAction,
    ::testing::Values(FocusCase{"DoneHandsOverToTheNextCard", "active", "second", "done", "third"},
                      FocusCase{"TheLastCardHandsOverToThePreviousOne", "active", "third", "circle", "second"},
                      FocusCase{"AnOnlyCardLeavesTheListItself", "completed", "done alone", "deleteCompleted", ""},
                      FocusCase{"DeleteSkipsTheGroupHeader", "active", "first", "delete", "second"},
                      FocusCase{"ASnoozedCardKeepsItEvenInAnotherGroup", "active", "first", "snooze15", "first"},
                      FocusCase{"APresetKeepsIt", "active", "second", "tom9", "second"},
                      FocusCase{"ToNotesKeepsIt", "active", "third", "toNotes", "third"},
                      FocusCase{"RestoreHandsOverInTheTrash", "trash", "binned one", "restore", "binned two"},
                      FocusCase{"AClosedDialogGivesItBackToItsCard", "active", "second", "dialog", "second"},
                      FocusCase{"EmptyingTheTrashLeavesTheList", "trash", "clearTrash", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });
