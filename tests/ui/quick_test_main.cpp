#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest/quicktest.h>

// Defined by the generated registration of the static QML module; naming it
// keeps the linker from dropping the module's types.
extern void qml_register_types_Korvanta();

namespace {

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Files the tests write (pictures to load) go here and vanish at exit.
        engine->rootContext()->setContextProperty(QStringLiteral("testTempDir"),
                                                  QUrl::fromLocalFile(_tempDir.path() + QLatin1Char('/')));
        volatile auto registration = &qml_register_types_Korvanta;
        Q_UNUSED(registration);
    }

private:
    QTemporaryDir _tempDir;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(korvanta_ui, Setup)

#include "quick_test_main.moc"
