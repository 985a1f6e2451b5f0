// The home screen's update offer over a real store and controller: when it
// shows, what closing it does, a different release showing it again, the
// notes line, the language, and installing through the controller.
#include "app/screen/update_banner_model.h"

#include "app/app_controller.h"
#include "i18n/app_strings.h"
#include "running_controller.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvanta;
using namespace korvanta::testing;

namespace {

// Only the version, build and notes vary. The rest is fixed, so two calls with the same arguments
// give equal offers, which lets a test compare the button's info() with a freshly built one.
UpdateInfo release(const QString &version, qint64 build, std::optional<QString> notes = std::nullopt)
{
    UpdateInfo info;
    info.package.platform = QStringLiteral("linux");
    info.package.version = version;
    info.package.build = build;
    info.package.url = QUrl(QStringLiteral("http://127.0.0.1:9/korvanta.zip"));
    // Sixty-four characters, the length of a SHA-256 digest written in hex.
    info.package.sha256 = QString(64, u'0');
    info.package.size = 1;
    info.installedVersion = QStringLiteral("1.4.2");
    info.notes = std::move(notes);
    return info;
}

class UpdateBanner : public RunningControllerTest
{
protected:
    void SetUp() override
    {
        startController(feedback);
        // The model is built on the running controller's raw pointer, so startController() has to
        // come first.
        banner = std::make_unique<UpdateBannerModel>(app.get());
    }
    void TearDown() override
    {
        // Goes before stopController(), so the model never outlives the controller it was given.
        banner.reset();
        stopController();
    }

    // A fixture member rather than a local of SetUp(), so it exists before the controller starts
    // and until after TearDown() has stopped it.
    UiFeedback feedback{UiFeedback::Options{}};
    std::unique_ptr<UpdateBannerModel> banner;
};

} // namespace

TEST_F(UpdateBanner, ShowsTheOfferUntilClosedAndAgainForADifferentRelease)
{
    EXPECT_FALSE(banner->visible());
    EXPECT_EQ(banner->button(), nullptr);

    app->setAvailableUpdate(release(QStringLiteral("1.4.3"), 2010));
    EXPECT_TRUE(banner->visible());
    EXPECT_EQ(banner->heading(), QStringLiteral("New version available: v1.4.3"));
    EXPECT_EQ(banner->versionChange(), QStringLiteral("1.4.2 → 1.4.3"));
    ASSERT_NE(banner->button(), nullptr);
    EXPECT_EQ(banner->button()->info(), release(QStringLiteral("1.4.3"), 2010));

    // Closing does more than hide the banner: the offer is withdrawn from the controller too, as
    // the second check below shows.
    banner->dismiss();
    EXPECT_FALSE(banner->visible());
    EXPECT_FALSE(app->hasAvailableUpdate()) << "the controller withdrew the offer";

    // A newer build of the same version is a different release.
    app->setAvailableUpdate(release(QStringLiteral("1.4.3"), 2011));
    EXPECT_TRUE(banner->visible());
}

TEST_F(UpdateBanner, TheSameReleaseAgainKeepsItsButton)
{
    app->setAvailableUpdate(release(QStringLiteral("1.4.3"), 2010));
    UpdateButtonModel *button = banner->button();
    // Attached after the first offer, so the count starts at zero and covers only what the later
    // offers cause.
    QSignalSpy buttonChanges(banner.get(), &UpdateBannerModel::buttonChanged);

    app->setAvailableUpdate(release(QStringLiteral("1.4.3"), 2010, QStringLiteral("Now with notes")));
    EXPECT_EQ(banner->button(), button) << "an installation running in it goes on";
    EXPECT_EQ(banner->notes(), QStringLiteral("Now with notes"));
    EXPECT_EQ(buttonChanges.count(), 0);

    // A different version does replace the button. From here the test reads through
    // banner->button(), since the old pointer may no longer be valid. The signal count shows the
    // replacement, because comparing addresses could mislead if memory were reused.
    app->setAvailableUpdate(release(QStringLiteral("1.5.0"), 2100));
    EXPECT_NE(banner->button(), nullptr);
    EXPECT_EQ(banner->button()->info().package.version, QStringLiteral("1.5.0"));
    EXPECT_EQ(buttonChanges.count(), 1);

    app->setAvailableUpdate(std::nullopt);
    EXPECT_FALSE(banner->visible());
    EXPECT_EQ(banner->button(), nullptr);
}

TEST_F(UpdateBanner, NotesAreTrimmedAndBlankNotesShowNone)
{
    struct Case
    {
        std::optional<QString> notes;
        QString shown;
    };
    // Absent and blank notes both end up as an empty string. In the third case the outer line
    // breaks and spaces go, while the break between the two sentences stays.
    for (const Case &c : {Case{std::nullopt, QString()}, Case{QStringLiteral(" \n\t "), QString()},
                          Case{QStringLiteral("\n  Faster start.\nFewer clicks.  \n"),
                               QStringLiteral("Faster start.\nFewer clicks.")}}) {
        app->setAvailableUpdate(release(QStringLiteral("1.4.3"), 2010, c.notes));
        // Prints "(none)" for absent notes, so a failure message tells them apart from blank ones.
        EXPECT_EQ(banner->notes(), c.shown) << c.notes.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST_F(UpdateBanner, TextsFollowTheLanguage)
{
    app->setAvailableUpdate(release(QStringLiteral("1.4.3"), 2010));
    QSignalSpy changes(banner.get(), &UpdateBannerModel::changed);

    app->updateSettings(app->settings().copyWith({.lang = AppLang::fr}));

    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(banner->heading(), QStringLiteral("Nouvelle version disponible : v1.4.3"));
    // This button was made while the texts were still English, so the new language has to reach an
    // existing button, not just the next one created.
    EXPECT_EQ(banner->button()->label(), QStringLiteral("Mettre à jour et redémarrer"));
}

TEST_F(UpdateBanner, InstallsThroughTheControllerAndShowsItsFailure)
{
    app->setAvailableUpdate(release(QStringLiteral("1.4.3"), 2010));
    // Read again after the wait, so the test also relies on a failed installation leaving the same
    // button in place.
    UpdateButtonModel *button = banner->button();
    QSignalSpy controllerInstalling(app.get(), &KorvantaAppState::installingChanged);

    button->install();
    // This test program is no installation that could be replaced, so the
    // installer refuses; the refusal reaches the button as text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->installing(); }, 5000));
    // One signal for the start and one for the end make two, so a refusal that never reached the
    // controller's install state would fall short.
    EXPECT_GE(controllerInstalling.count(), 2) << "the controller's install ran and ended";
    EXPECT_FALSE(app->installing());
    EXPECT_FALSE(button->error().isEmpty());
    EXPECT_EQ(button->label(), QStringLiteral("Try again"));
}
