// Texts that show nothing stop following the list they scroll in: while one
// follows, every move of the list visits every item of its row.
#include "ui/controls/empty_texts.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

using namespace korvanta;

namespace {

bool follows(QQuickItem *root, const char *name)
{
    auto *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
    EXPECT_NE(item, nullptr) << name;
    return item && item->flags().testFlag(QQuickItem::ItemObservesViewport);
}

} // namespace

TEST(EmptyTexts, OnlyTheEmptyTextsOfTheTreeStopFollowingAndALaterTextDecidesAgain)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Item {\n"
                      "    property alias later: later.text\n"
                      "    Text { objectName: 'empty' }\n"
                      "    Text { objectName: 'bound'; text: '' + '' }\n"
                      "    Item { Item { Text { objectName: 'nested' } } }\n"
                      "    Text { id: later; objectName: 'later' }\n"
                      "}\n",
                      QUrl::fromLocalFile(QStringLiteral("/texts/Tree.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << qPrintable(component.errorString());
    auto *root = qobject_cast<QQuickItem *>(object.get());
    // As Qt 6.4 makes them: following until a text is set.
    ASSERT_TRUE(follows(root, "empty"));
    ASSERT_TRUE(follows(root, "nested"));

    EmptyTexts().unwatchViewport(root);

    for (const char *name : {"empty", "bound", "nested", "later"})
        EXPECT_FALSE(follows(root, name)) << name;
    // A text long enough for Qt to draw only its lines in view follows again.
    root->setProperty("later", QString(20000, QLatin1Char('x')));
    EXPECT_TRUE(follows(root, "later"));
    EmptyTexts().unwatchViewport(nullptr);
}
