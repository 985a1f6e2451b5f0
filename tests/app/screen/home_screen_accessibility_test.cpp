// The home screen as a screen reader reads it, through Qt's accessibility
// interfaces: every control has a role and a name in the interface
// language, every card is a list item named by its title and due text,
// and nothing a pointer can press is left without one.
#include "home_screen_window.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

constexpr qint64 hour = 3'600'000;

struct Node
{
    QAccessible::Role role;
    QString name;
};

/// Roles of what can be pressed, toggled, chosen or typed into.
bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::ComboBox:
    case QAccessible::EditableText: return true;
    default: return false;
    }
}

void collect(QAccessibleInterface *node, QList<Node> &out, int depth = 0)
{
    if (!node || depth > 80 || node->state().invisible)
        return;
    out.append({node->role(), node->text(QAccessible::Name)});
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out, depth + 1);
}

std::string describe(const QList<Node> &nodes)
{
    std::string out;
    for (const Node &n : nodes)
        out += "\n  " + std::to_string(int(n.role)) + " \"" + n.name.toStdString() + '"';
    return out;
}

class HomeScreenAccessibility : public HomeScreenWindow
{
protected:
    void showFixture(AppLang lang)
    {
        ASSERT_NO_FATAL_FAILURE(show([](ReminderDatabase &db) {
            db.createReminder(startOfTest - 2 * hour, QStringLiteral("Pay the internet bill"));
            db.createReminder(startOfTest + hour, QStringLiteral("Call mom"));
        }));
        changeSettings([lang](AppSettings &s) { s.lang = lang; });
    }

    QList<Node> tree()
    {
        QList<Node> nodes;
        collect(QAccessible::queryAccessibleInterface(window.get()), nodes);
        return nodes;
    }

    /// The tree once `name` is in it (the list and dialogs build after a frame).
    QList<Node> treeWith(QAccessible::Role role, const QString &name)
    {
        QList<Node> nodes;
        drawUntil([&] {
            nodes = tree();
            return std::any_of(nodes.begin(), nodes.end(),
                               [&](const Node &n) { return n.role == role && n.name == name; });
        });
        return nodes;
    }

    /// Every item a pointer can press (a mouse area or a tap handler that is
    /// shown and enabled) sits inside an accessible control with a name.
    QStringList unnamedPressables() const
    {
        QStringList found;
        const QList<QQuickItem *> items = window->contentItem()->findChildren<QQuickItem *>();
        for (QQuickItem *item : items) {
            const bool pressable = item->inherits("QQuickMouseArea")
                                   || std::any_of(item->children().begin(), item->children().end(),
                                                  [](QObject *child) { return child->inherits("QQuickTapHandler"); });
            if (!pressable || !item->isVisible() || !item->isEnabled() || item->opacity() == 0)
                continue;
            bool named = false;
            for (QQuickItem *at = item; at && !named; at = at->parentItem()) {
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(at);
                named = a && interactive(a->role()) && !a->text(QAccessible::Name).isEmpty();
            }
            if (!named)
                found << (item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                       : item->objectName())
                             + QStringLiteral(" in ")
                             + QString::fromLatin1(item->parentItem()->metaObject()->className());
        }
        return found;
    }
};

struct Expected
{
    AppLang lang;
    QList<Node> nodes;
};

class HomeScreenNames : public HomeScreenAccessibility, public ::testing::WithParamInterface<Expected>
{};

} // namespace

TEST_P(HomeScreenNames, EveryControlHasARoleAndTheNameOfItsLanguage)
{
    ASSERT_NO_FATAL_FAILURE(showFixture(GetParam().lang));
    const QList<Node> &expected = GetParam().nodes;
    const QList<Node> nodes = treeWith(expected.first().role, expected.first().name);
    for (const Node &e : expected) {
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                                [&](const Node &n) { return n.role == e.role && n.name == e.name; }))
            << "no " << int(e.role) << " \"" << e.name.toStdString() << "\" in" << describe(nodes);
    }
    for (const Node &n : nodes)
        EXPECT_FALSE(interactive(n.role) && n.name.trimmed().isEmpty())
            << "a control of role " << int(n.role) << " has no name";
    EXPECT_EQ(unnamedPressables(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    TwoLanguages, HomeScreenNames,
    ::testing::Values(Expected{AppLang::en,
                               {
                                   {QAccessible::ListItem, "Pay the internet bill, overdue, today at 06:00"},
                                   {QAccessible::ListItem, "Call mom, today at 09:00"},
                                   {QAccessible::CheckBox, "Done"},
                                   {QAccessible::List, "Active (2)"},
                                   {QAccessible::Heading, "OVERDUE"},
                                   {QAccessible::Heading, "TODAY"},
                                   {QAccessible::EditableText, "What and when?"},
                                   {QAccessible::Button, "Open full screen"},
                                   {QAccessible::Button, "Search"},
                                   {QAccessible::PageTab, "Active (2)"},
                                   {QAccessible::PageTab, "Completed (0)"},
                                   {QAccessible::ButtonMenu, "Visual theme & font"},
                                   {QAccessible::ButtonMenu, "Color mode"},
                                   {QAccessible::Button, "Sync disabled"},
                                   {QAccessible::Button, "Trash"},
                                   {QAccessible::Button, "Settings (Ctrl+,)"},
                               }},
                      Expected{AppLang::ru,
                               {
                                   {QAccessible::ListItem, "Pay the internet bill, просрочено, сегодня в 06:00"},
                                   {QAccessible::ListItem, "Call mom, сегодня в 09:00"},
                                   {QAccessible::CheckBox, "Готово"},
                                   {QAccessible::List, "Активные (2)"},
                                   {QAccessible::Heading, "ПРОСРОЧЕНО"},
                                   {QAccessible::Heading, "СЕГОДНЯ"},
                                   {QAccessible::EditableText, "Что и когда?"},
                                   {QAccessible::Button, "Развернуть на весь экран"},
                                   {QAccessible::Button, "Поиск"},
                                   {QAccessible::PageTab, "Активные (2)"},
                                   {QAccessible::PageTab, "Завершённые (0)"},
                                   {QAccessible::ButtonMenu, "Тема оформления и шрифт"},
                                   {QAccessible::ButtonMenu, "Режим яркости"},
                                   {QAccessible::Button, "Синхронизация выключена"},
                                   {QAccessible::Button, "Корзина"},
                                   {QAccessible::Button, "Настройки (Ctrl+,)"},
                               }}),
    [](const auto &info) { return info.param.lang == AppLang::en ? std::string("en") : std::string("ru"); });

TEST_F(HomeScreenAccessibility, AnExpandedCardNamesItsActionsAndNamesFollowALanguageChange)
{
    ASSERT_NO_FATAL_FAILURE(showFixture(AppLang::en));
    const qint64 id = app->activeModel()->index(1, 0).data(ReminderListModel::IdRole).toLongLong();
    sections->toggleExpanded(id);
    QList<Node> nodes = treeWith(QAccessible::Button, QStringLiteral("Custom time"));
    for (const char *label :
         {"Done", "+15 min", "+1 hour", "This evening", "Tomorrow morning", "To notes", "Rename", "Delete"})
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                                [&](const Node &n) { return n.role == QAccessible::Button && n.name == label; }))
            << label << describe(nodes);

    changeSettings([](AppSettings &s) { s.lang = AppLang::fr; });
    nodes = treeWith(QAccessible::Button, QStringLiteral("Heure personnalisée"));
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const Node &n) {
        return n.role == QAccessible::Button && n.name == QStringLiteral("Paramètres (Ctrl+,)");
    })) << describe(nodes);
    EXPECT_EQ(unnamedPressables(), QStringList());
}

TEST_F(HomeScreenAccessibility, TheDialogsNameTheirFieldsAndButtons)
{
    ASSERT_NO_FATAL_FAILURE(showFixture(AppLang::en));
    const qint64 id = app->activeModel()->index(0, 0).data(ReminderListModel::IdRole).toLongLong();

    cardDialogs->openReschedule(id);
    QList<Node> nodes = treeWith(QAccessible::Button, QStringLiteral("Save"));
    for (const Node &e : QList<Node>{{QAccessible::Button, "Cancel"}, {QAccessible::EditableText, "New time"}})
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                                [&](const Node &n) { return n.role == e.role && n.name == e.name; }))
            << e.name.toStdString() << describe(nodes);
    EXPECT_EQ(unnamedPressables(), QStringList());
    cardDialogs->cancel();

    settingsDialogs->openDialog();
    nodes = treeWith(QAccessible::CheckBox, QStringLiteral("Notification sound"));
    for (const Node &n : nodes)
        EXPECT_FALSE(interactive(n.role) && n.name.trimmed().isEmpty())
            << "a control of role " << int(n.role) << " has no name" << describe(nodes);
    EXPECT_EQ(unnamedPressables(), QStringList());
}

// --- each main state as a reader meets it ---------------------------------------------

namespace {

struct Spoken
{
    QAccessible::Role role;
    /// The name, or its beginning when it ends in "…*".
    QString name;
    /// For check boxes and radio buttons: whether it reads as checked.
    std::optional<bool> checked = std::nullopt;
    /// The description, when it matters.
    QString description = {};
};

struct MainState
{
    const char *name;
    std::function<void(HomeScreenWindow &)> enter;
    QList<Spoken> expected;
    /// The state covers the screen's frame: none of its cards, tabs or
    /// toolbar buttons may be read or reached while it lasts.
    bool coversFrame = false;
};

struct Exposed
{
    QAccessible::Role role;
    QString name;
    QString description;
    QAccessible::State state;
    QRect rect;
    QQuickItem *item;
};

void collectAll(QAccessibleInterface *node, QList<Exposed> &out, int depth = 0)
{
    if (!node || depth > 80)
        return;
    out.append({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description), node->state(),
                node->rect(), qobject_cast<QQuickItem *>(node->object())});
    for (int i = 0; i < node->childCount(); ++i)
        collectAll(node->child(i), out, depth + 1);
}

bool matches(const Exposed &n, const Spoken &e)
{
    const bool prefix = e.name.endsWith(QStringLiteral("…*"));
    const bool named = prefix ? n.name.startsWith(e.name.chopped(2)) : n.name == e.name;
    return n.role == e.role && named && (!e.checked || bool(n.state.checked) == *e.checked)
           && (e.description.isEmpty() || n.description == e.description);
}

/// Drawn at all: every item from it up to the window is shown and not
/// fully transparent.
bool drawn(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() < 0.01)
            return false;
    }
    return true;
}

class MainStates : public HomeScreenAccessibility, public ::testing::WithParamInterface<MainState>
{
protected:
    void SetUp() override
    {
        // As under a screen reader: the controls give themselves their roles.
        QAccessible::setActive(true);
    }
    void TearDown() override
    {
        HomeScreenAccessibility::TearDown();
        QAccessible::setActive(false);
    }
};

} // namespace

TEST_P(MainStates, TheTreeHoldsNoHiddenOrUnnamedControlAndReadsWhatIsShown)
{
    const MainState &state = GetParam();
    ASSERT_NO_FATAL_FAILURE(show([](ReminderDatabase &db) {
        db.createReminder(startOfTest - 2 * hour, QStringLiteral("Pay the internet bill"));
        db.createReminder(startOfTest + hour, QStringLiteral("Call mom"));
        db.setStatus(db.createReminder(startOfTest, QStringLiteral("Water the plants")).id, ReminderStatus::done);
        db.setStatus(db.createReminder(startOfTest, QStringLiteral("Old receipt")).id, ReminderStatus::cancelled);
    }));
    changeSettings([](AppSettings &s) { s.lang = AppLang::en; });
    ASSERT_TRUE(drawUntil([&] { return sections->count() >= 4; }));
    state.enter(*this);

    // Entrances and fades (at most 440 ms) have played out by then.
    constexpr int settledMs = 700;
    QElapsedTimer since;
    since.start();
    QList<Exposed> nodes;
    const bool complete = drawUntil([&] {
        if (since.elapsed() < settledMs)
            return false;
        nodes.clear();
        collectAll(QAccessible::queryAccessibleInterface(window.get()), nodes);
        return std::all_of(state.expected.begin(), state.expected.end(), [&](const Spoken &e) {
            return std::any_of(nodes.begin(), nodes.end(), [&](const Exposed &n) { return matches(n, e); });
        });
    });
    std::string tree;
    for (const Exposed &n : nodes)
        tree += "\n  " + std::to_string(int(n.role)) + " \"" + n.name.toStdString() + "\" ("
                + n.description.toStdString() + ")" + (n.state.invisible ? " invisible" : "")
                + (n.state.checked ? " checked" : "");
    EXPECT_TRUE(complete) << "not all of what is shown is read; the tree:" << tree;

    for (const Exposed &n : nodes) {
        if (!interactive(n.role))
            continue;
        const std::string what = std::to_string(int(n.role)) + " \"" + n.name.toStdString() + "\"";
        EXPECT_FALSE(n.state.invisible || n.rect.isEmpty() || (n.item && !drawn(n.item)))
            << "a hidden control is in the tree: " << what;
        EXPECT_FALSE(n.name.trimmed().isEmpty()) << "a control has no name: " << what << tree;
        if (state.coversFrame) {
            EXPECT_FALSE(n.role == QAccessible::ListItem || n.role == QAccessible::PageTab
                         || n.name == QLatin1String("Settings (Ctrl+,)") || n.name == QLatin1String("Search"))
                << "the covered frame is still read: " << what;
        }
    }
    EXPECT_FALSE(std::any_of(nodes.begin(), nodes.end(),
                             [](const Exposed &n) {
                                 return (n.role == QAccessible::Dialog || n.role == QAccessible::PopupMenu)
                                        && n.name.isEmpty();
                             }))
        << "an unnamed dialog or menu" << tree;
}

namespace {

QObject *dialogNamed(HomeScreenWindow &w, const char *name)
{
    QObject *dialog = nullptr;
    // Nothing found in time is the caller's to report: it gets null.
    (void)QTest::qWaitFor([&] { return (dialog = w.root->findChild<QObject *>(QLatin1String(name))) != nullptr; },
                          3000);
    return dialog;
}

qint64 firstActive(HomeScreenWindow &w)
{
    return w.app->activeModel()->index(0, 0).data(ReminderListModel::IdRole).toLongLong();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    English, MainStates,
    ::testing::Values(
        MainState{"home",
                  [](HomeScreenWindow &) {},
                  {{QAccessible::ListItem, "Pay the internet bill, overdue, today at 06:00", {}, "collapsed"},
                   {QAccessible::CheckBox, "Done", false},
                   {QAccessible::StatusBar, "1 overdue, 1 today, next in 1 h"},
                   {QAccessible::EditableText, "What and when?"},
                   {QAccessible::PageTab, "Active (2)"}}},
        MainState{"preview",
                  [](HomeScreenWindow &w) {
                      const QString line = QStringLiteral("call mom tomorrow at 9");
                      w.composer->applyEdit(line, int(line.size()));
                  },
                  {{QAccessible::StaticText, "Will be created: call mom · tomorrow at 09:00 (…*"},
                   {QAccessible::Button, "Create"},
                   {QAccessible::Button, "Clear"}}},
        MainState{"noTime",
                  [](HomeScreenWindow &w) {
                      const QString line = QStringLiteral("buy milk");
                      w.composer->applyEdit(line, int(line.size()));
                  },
                  {{QAccessible::StaticText, "⏱ …*"}}},
        MainState{"composerOpen",
                  [](HomeScreenWindow &w) { w.composer->openDraft(); },
                  {{QAccessible::Button, "in 15 minutes"},
                   {QAccessible::Button, "Collapse"},
                   {QAccessible::Button, "Create"}},
                  true},
        MainState{"search",
                  [](HomeScreenWindow &w) { w.screen->openSearch(); },
                  {{QAccessible::EditableText, "Search reminders…"}, {QAccessible::Button, "Close"}}},
        MainState{"expanded",
                  [](HomeScreenWindow &w) { w.sections->toggleExpanded(firstActive(w)); },
                  {{QAccessible::ListItem, "Pay the internet bill, overdue, today at 06:00", {}, "expanded"},
                   {QAccessible::Button, "Custom time"}}},
        MainState{"completed",
                  [](HomeScreenWindow &w) { w.screen->selectTab(QStringLiteral("completed")); },
                  {{QAccessible::CheckBox, "Done", true}, {QAccessible::List, "Completed (1)"}}},
        MainState{"trash",
                  [](HomeScreenWindow &w) { w.screen->selectTab(QStringLiteral("trash")); },
                  {{QAccessible::Button, "Restore"}, {QAccessible::Button, "Empty Trash on this device"}}},
        MainState{"rename",
                  [](HomeScreenWindow &w) { w.cardDialogs->openRename(firstActive(w)); },
                  {{QAccessible::Dialog, "New title"},
                   {QAccessible::EditableText, "New title"},
                   {QAccessible::Button, "Save"}},
                  true},
        MainState{"reschedule",
                  [](HomeScreenWindow &w) { w.cardDialogs->openReschedule(firstActive(w)); },
                  {{QAccessible::Dialog, "🕰 Reschedule reminder"},
                   {QAccessible::EditableText, "New time"},
                   {QAccessible::Button, "Date: 15.12.2026"},
                   {QAccessible::Button, "Time: 09:00"},
                   {QAccessible::StaticText, "Will be set to today at 09:00"}},
                  true},
        MainState{"datePicker",
                  [](HomeScreenWindow &w) {
                      w.cardDialogs->openReschedule(firstActive(w));
                      QMetaObject::invokeMethod(dialogNamed(w, "rescheduleDialog"), "openDatePicker");
                  },
                  {{QAccessible::Dialog, "Choose a date"},
                   {QAccessible::Table, "Tuesday 15 December 2026"},
                   {QAccessible::Cell, "Wednesday 16 December 2026"},
                   {QAccessible::Button, "Next month"}},
                  true},
        MainState{"timePicker",
                  [](HomeScreenWindow &w) {
                      w.cardDialogs->openReschedule(firstActive(w));
                      QMetaObject::invokeMethod(dialogNamed(w, "rescheduleDialog"), "openTimePicker");
                  },
                  {{QAccessible::Dialog, "Choose a time"},
                   {QAccessible::SpinBox, "Hours, 09:00"},
                   {QAccessible::Button, "OK"}},
                  true},
        MainState{"settings",
                  [](HomeScreenWindow &w) { w.settingsDialogs->openDialog(); },
                  {{QAccessible::Dialog, "Settings"},
                   {QAccessible::Heading, "Interface language"},
                   {QAccessible::Grouping, "Color mode"},
                   {QAccessible::RadioButton, "English 🇬🇧", true},
                   {QAccessible::EditableText, "Sync Key", {}, "Sync Key"},
                   {QAccessible::StaticText, "Never share this key…*"},
                   {QAccessible::StaticText, "Current version: …*"}},
                  true},
        MainState{"styleMenu",
                  [](HomeScreenWindow &w) { QMetaObject::invokeMethod(w.item("styleMenu"), "open"); },
                  {{QAccessible::PopupMenu, "Visual theme & font"}, {QAccessible::MenuItem, "✨ Classic (SF)", true}}}),
    [](const auto &info) { return std::string(info.param.name); });
