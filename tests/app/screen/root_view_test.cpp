// The interface's tree in a real window: kept through a quick close and
// open, given back after the window stays hidden, and made again inside the
// next show, before its first frame.
#include "app/screen/root_view.h"

#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace std::chrono_literals;

namespace {

// The file is closed when it goes out of scope at the return, which flushes the text, so the
// engine can read it through the returned URL. A failed open is only recorded as a test failure,
// and the URL still comes back.
QUrl writeQml(const QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    QFile file(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return QUrl::fromLocalFile(file.fileName());
}

} // namespace

TEST(RootView, ATreeHiddenLongEnoughIsGivenBackAndMadeAgainInTheNextShow)
{
    QTemporaryDir dir;
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(200, 200);
    // Declared before the view, whose release callback holds a reference to it, so it outlives the
    // view.
    int released = 0;
    RootView view(
        &window, &engine,
        writeQml(dir, "Root.qml", "import QtQuick\nRectangle { required property string label; color: 'red' }"),
        {{QStringLiteral("label"), QStringLiteral("hello")}},
        RootView::Options{.releaseAfterHidden = 200ms, .afterRelease = [&] { ++released; }});
    QString error;
    ASSERT_TRUE(view.build(&error)) << error.toStdString();
    QPointer<QQuickItem> first = view.root();
    EXPECT_EQ(first->parentItem(), window.contentItem());

    window.show();
    window.hide();
    window.show();
    // Twice the 200 ms release delay: if the second show left the hide's countdown running, the
    // release would have happened by now and `released` would be 1.
    QTest::qWait(400);
    EXPECT_EQ(view.root(), first.data()) << "a quick close and open keeps the tree";
    EXPECT_EQ(released, 0);

    window.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return released == 1; }, 5000));
    EXPECT_FALSE(view.isBuilt());
    EXPECT_TRUE(first.isNull()) << "the tree was destroyed";

    // Attached after the first build, so the count of 1 below covers the rebuild alone.
    QSignalSpy built(&view, &RootView::built);
    window.show();
    // No event loop runs between the show and this check, so the tree must have been made inside
    // the call to show().
    ASSERT_TRUE(view.isBuilt()) << "made inside the show, before any frame";
    EXPECT_EQ(built.count(), 1);
    EXPECT_EQ(view.root()->property("label").toString(), QStringLiteral("hello")) << "with the same properties";
    EXPECT_EQ(view.root()->parentItem(), window.contentItem());
}

TEST(RootView, ARootThatCannotBeMadeSaysWhyAndLeavesNothing)
{
    QTemporaryDir dir;
    QQmlEngine engine;
    QQuickWindow window;
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"Broken.qml", "import QtQuick\nRectangle { color: }"},
        {"NotAnItem.qml", "import QtQml\nQtObject {}"},
    };
    // The window is shared by both cases, so an item left behind by the first would also fail the
    // second.
    for (const auto &c : cases) {
        RootView view(&window, &engine, writeQml(dir, c.name, c.text), {});
        QString error;
        EXPECT_FALSE(view.build(&error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_FALSE(view.isBuilt()) << c.name;
        EXPECT_TRUE(window.contentItem()->childItems().isEmpty()) << c.name;
    }
}
