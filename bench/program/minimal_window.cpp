// The yardstick for the program's start-up and idle cost: the least a Qt
// Quick program can do to put a 400x760 window with drawn content on the
// screen, started the way korvanta starts (an application object, a QML
// engine, a window whose root item comes from a QML component). Closing it
// hides it, as korvanta does, so its idle cost can be read hidden too.

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);

    QQmlEngine engine;
    QQuickWindow window;
    window.setTitle(QStringLiteral("Minimal"));
    window.setColor(QColor(QStringLiteral("#f4f2fb")));
    window.setGeometry(10, 10, 400, 760);

    // One rectangle, smaller than the window, so the first frame is told
    // apart from a bare background the same way as the program's.
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Rectangle { x: 100; y: 280; width: 200; height: 200; color: \"#5b5bd6\" }\n",
                      QUrl::fromLocalFile(QStringLiteral("/minimal/Minimal.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    window.show();
    return app.exec();
}
