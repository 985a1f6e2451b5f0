// The home screen as a screen reader reads it, through Qt's accessibility
// interfaces: every control has a role and a name in the interface
// language, every card is a list item named by its title and due text,
// and nothing a pointer can press is left without one.
#include "home_screen_window.h"

#include <QAccessible>
#include <QAccessibleInterface>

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
