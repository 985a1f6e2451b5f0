#pragma once

// The whole home screen in a window, as the program shows it, over a real
// store and controller with the clock pinned: for tests of what is drawn
// frame by frame and of what the accessibility tree holds.

#include "app/app_controller.h"
#include "app/reminder_list_model.h"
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

#include <functional>
#include <memory>

extern void qml_register_types_Korvanta();

namespace korvanta::testing {

class HomeScreenWindow : public RunningControllerTest
{
public:
    // Open to the tables of cases that drive the screen.
    using RunningControllerTest::app;

    static constexpr qint64 startOfTest = 1'797'321'600'000; // 15 December 2026, 08:00 UTC

    /// Starts the controller on a store `prepare` filled and shows the
    /// screen on it in a 400 × 760 window.
    void show(const std::function<void(ReminderDatabase &)> &prepare)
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
        startController(feedback, prepare);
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
        root->setSize(QSizeF(400, 760));
        root->setParentItem(window->contentItem());
        window->show();
        // As the program does once its first frame is drawn.
        screen->markReady();
        composer->markReady();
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

} // namespace korvanta::testing
