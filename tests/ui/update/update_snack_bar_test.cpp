// What the snack bar tells the user is also one line of the log, in the
// interface's category: the end-to-end run of a rolled-back update reads it
// from there.
#include "app/screen/korvanta_theme.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

// Declared by hand, because the test needs the address of this registration function and calls
// nothing through it.
extern void qml_register_types_Korvanta();

using namespace korvanta;

namespace {

struct LoggedLine
{
    QtMsgType type;
    QString category;
    QString text;
};

// At namespace scope because a Qt message handler is a plain function pointer and cannot capture a
// local list.
QList<LoggedLine> logged;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    logged.append({type, QString::fromUtf8(context.category), text});
}

} // namespace

TEST(SnackBar, EachMessageShownIsOneInfoLineOfTheInterfaceLog)
{
    // Taking the address through a volatile keeps a reference to the module's registration code,
    // so a static link does not drop it and leave "import Korvanta" unresolved.
    volatile auto registration = &qml_register_types_Korvanta;
    Q_UNUSED(registration);
    KorvantaTheme theme(nullptr);
    KorvantaTheme::setInstance(&theme);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Korvanta\nSnackBar { width: 400 }", QUrl());
    std::unique_ptr<QObject> bar(component.create());
    ASSERT_TRUE(bar) << qPrintable(component.errorString());

    // Cleared and hooked only after the bar exists, so messages from loading the QML are not
    // counted.
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    const QString rollback = QStringLiteral("The update failed to start. The previous version was restored.");
    QMetaObject::invokeMethod(bar.get(), "show", Q_ARG(QString, rollback));
    QMetaObject::invokeMethod(bar.get(), "show", Q_ARG(QString, QStringLiteral("Second")));
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // the handler installed.
    qInstallMessageHandler(previous);

    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].type, QtInfoMsg);
    EXPECT_EQ(logged[0].category, QStringLiteral("korvanta.ui"));
    EXPECT_TRUE(logged[0].text.endsWith(rollback)) << logged[0].text.toStdString();
    EXPECT_TRUE(logged[1].text.endsWith(QStringLiteral("Second")));
    EXPECT_EQ(bar->property("text").toString(), QStringLiteral("Second"));

    // The bar goes while the theme is still the instance, and the instance is cleared before the
    // local theme is destroyed.
    bar.reset();
    KorvantaTheme::setInstance(nullptr);
}
