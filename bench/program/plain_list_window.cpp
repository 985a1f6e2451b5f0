// The yardstick for the reminder list's cost: a plain ListView of 2000
// one-line text delegates in a 400x760 window, started the way korvanta
// starts (an application object, a QML engine, a window whose root item
// comes from a QML component). Nothing but the list is drawn, so its first
// frame and scroll frames are what a list of that length costs at least.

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

    QQmlEngine engine;
    QQuickWindow window;
    window.setTitle(QStringLiteral("Plain list"));
    window.setColor(QColor(QStringLiteral("#f4f2fb")));
    window.setGeometry(10, 10, 400, 760);

    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "ListView {\n"
                      "    width: 400; height: 760\n"
                      "    model: 2000\n"
                      "    delegate: Text {\n"
                      "        required property int index\n"
                      "        width: 400; height: 40; leftPadding: 16\n"
                      "        verticalAlignment: Text.AlignVCenter\n"
                      "        font.pixelSize: 15\n"
                      "        text: \"Reminder number \" + index + \": water the plants, call back\"\n"
                      "    }\n"
                      "}\n",
                      QUrl::fromLocalFile(QStringLiteral("/plain/PlainList.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    window.show();
    return app.exec();
}
