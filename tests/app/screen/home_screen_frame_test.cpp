// The whole home screen drawn in a window over a real store and controller:
// what floats over the list keeps its place while the composer closes.
#include "app/app_controller.h"
#include "app/screen/card_dialogs_model.h"
#include "app/screen/composer_model.h"
#include "app/screen/home_screen_model.h"
#include "app/screen/korvanta_theme.h"
#include "app/screen/reminder_sections_model.h"
#include "app/screen/settings_dialog_launcher.h"
#include "app/screen/update_banner_model.h"
#include "running_controller.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

extern void qml_register_types_Korvanta();

using namespace korvanta;
using namespace korvanta::testing;

namespace {

const qint64 startOfTest = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();

class HomeScreenFrame : public RunningControllerTest
{
protected:
    void SetUp() override
    {
        time.now = startOfTest;
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // No GPU in the test's display: the scene graph draws in software,
        // frame by frame as on screen.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        window = std::make_unique<QQuickWindow>();
        volatile auto registration = &qml_register_types_Korvanta;
        Q_UNUSED(registration);
        KorvantaTheme::setInstance(&theme);
        startController(feedback, [](ReminderDatabase &db) {
            db.createReminder(startOfTest + 3'600'000, QStringLiteral("Call mom"));
        });
        screen = std::make_unique<HomeScreenModel>(app.get(), time.clock());
        composer = std::make_unique<ComposerModel>(app.get(), screen.get(), &feedback, time.clock());
        sections = std::make_unique<ReminderSectionsModel>(app.get(), screen.get(), &feedback, time.clock());
        updateBanner = std::make_unique<UpdateBannerModel>(app.get());
        settingsDialogs = std::make_unique<SettingsDialogLauncher>(app.get(), &feedback, time.clock());
        cardDialogs =
            std::make_unique<CardDialogsModel>(app.get(), screen.get(), &feedback, sections.get(), time.clock());

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvanta/HomeScreen.qml")));
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties({
            {QStringLiteral("app"), QVariant::fromValue(app.get())},
            {QStringLiteral("screen"), QVariant::fromValue(screen.get())},
            {QStringLiteral("composer"), QVariant::fromValue(composer.get())},
            {QStringLiteral("sections"), QVariant::fromValue(sections.get())},
            {QStringLiteral("updateBanner"), QVariant::fromValue(updateBanner.get())},
            {QStringLiteral("cardDialogs"), QVariant::fromValue(cardDialogs.get())},
            {QStringLiteral("settingsDialogs"), QVariant::fromValue(settingsDialogs.get())},
            {QStringLiteral("feedback"), QVariant::fromValue(&feedback)},
        })));
        ASSERT_TRUE(root) << qPrintable(component.errorString());
        window->resize(400, 760);
        root->setSize(window->size());
        root->setParentItem(window->contentItem());
        window->show();
        screen->markReady();
    }

    void TearDown() override
    {
        root.reset();
        window.reset();
        cardDialogs.reset();
        settingsDialogs.reset();
        updateBanner.reset();
        sections.reset();
        composer.reset();
        screen.reset();
        stopController();
        KorvantaTheme::setInstance(nullptr);
    }

    QQuickItem *item(const char *name) const { return root->findChild<QQuickItem *>(QLatin1String(name)); }

    /// Lets the window draw until `done` holds after a frame; false when it
    /// does not within a few seconds.
    bool drawUntil(const std::function<bool()> &done, const std::function<void()> &eachFrame = {})
    {
        QMetaObject::Connection c = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
            if (eachFrame)
                eachFrame();
            window->update();
        });
        window->update();
        const bool reached = QTest::qWaitFor(done, 5000);
        QObject::disconnect(c);
        return reached;
    }

    UiFeedback feedback{UiFeedback::Options{}};
    KorvantaTheme theme{nullptr};
    std::unique_ptr<HomeScreenModel> screen;
    std::unique_ptr<ComposerModel> composer;
    std::unique_ptr<ReminderSectionsModel> sections;
    std::unique_ptr<UpdateBannerModel> updateBanner;
    std::unique_ptr<SettingsDialogLauncher> settingsDialogs;
    std::unique_ptr<CardDialogsModel> cardDialogs;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
};

} // namespace

TEST_F(HomeScreenFrame, ClosingTheComposerLeavesTheSwitcherAndTheListSpaceInPlace)
{
    QQuickItem *switcher = item("switcherSlot");
    QQuickItem *list = item("reminderList");
    QQuickItem *card = item("composer");
    ASSERT_TRUE(switcher && list && card);

    // At rest with the closed composer's own height reported.
    ASSERT_TRUE(drawUntil([&] { return qAbs(screen->composerHeight() - card->height()) < 0.5; }));
    qreal lastY = -1;
    ASSERT_TRUE(drawUntil([&] { return std::exchange(lastY, switcher->y()) == switcher->y(); }));
    const qreal restingY = switcher->y();
    const qreal restingSpace = list->property("bottomSpace").toReal();
    const qreal closedHeight = card->height();

    composer->openDraft();
    ASSERT_TRUE(drawUntil([&] { return card->height() > 500 && !card->property("closing").toBool(); }));
    const qreal openHeight = card->height();

    // Every frame of the close, and the frames after it.
    QList<qreal> ys, spaces, heights;
    composer->closeDraft();
    const bool closed = drawUntil([&] { return qAbs(card->height() - closedHeight) < 0.5 && heights.size() > 40; },
                                  [&] {
                                      ys << switcher->y();
                                      spaces << list->property("bottomSpace").toReal();
                                      heights << card->height();
                                  });
    ASSERT_TRUE(closed) << "the composer did not close; height " << card->height();

    // The close was drawn in between, not in one step.
    EXPECT_TRUE(std::any_of(heights.begin(), heights.end(),
                            [&](qreal h) { return h < openHeight - 10 && h > closedHeight + 10; }));
    for (int i = 0; i < ys.size(); ++i) {
        EXPECT_DOUBLE_EQ(ys[i], restingY) << "frame " << i << " of the close, composer height " << heights[i];
        EXPECT_DOUBLE_EQ(spaces[i], restingSpace) << "frame " << i << " of the close";
    }
    EXPECT_DOUBLE_EQ(screen->composerHeight(), closedHeight);
}
