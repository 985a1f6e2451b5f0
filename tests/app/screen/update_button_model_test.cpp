// The install button's state over an install operation the test holds open:
// one installation at a time, stage and fraction as reported, the catalogue's
// failure texts, the language switch, and a button destroyed mid-install.
#include "app/screen/update_button_model.h"

#include "i18n/app_strings.h"
#include "update/update_exception.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace korvanta;

namespace {

/// An installation that runs until the test ends it, the way the real one
/// ends: with a failure (a success ends the process instead).
class HeldInstall : public QObject
{
    Q_OBJECT
public:
    // The returned function captures this object, which therefore has to outlive every
    // installation started with it.
    UpdateButtonModel::InstallFunction function()
    {
        // The lines before the co_await run during the call itself, so the call count, package and
        // progress callback can be read as soon as install() returns.
        return [this](ReleasePackage package, UpdateProgress onProgress) -> QCoro::Task<void> {
            ++calls;
            installed = package;
            // Keeps the button's callback so that a test can send reports by hand. There is
            // nothing to call until an installation has started.
            report = std::move(onProgress);
            // Waits for the next emission only. A fail() sent before the installation starts is
            // not remembered, and the installation would still wait for another one.
            co_await qCoro(this, &HeldInstall::ended);
            if (failWith.isEmpty())
                throw std::runtime_error("disk on fire");
            throw UpdateException(failWith);
        };
    }
    /// Ends the running installation with `code`'s UpdateException, or with
    /// a failure of another kind when `code` is empty.
    void fail(const QString &code = {})
    {
        // Set before the signal, because the resumed installation reads it to choose which
        // exception to throw.
        failWith = code;
        emit ended();
    }

    int calls = 0;
    ReleasePackage installed;
    UpdateProgress report;
    QString failWith;

signals:
    void ended();
};

UpdateInfo offer()
{
    UpdateInfo info;
    info.package.platform = QStringLiteral("linux");
    info.package.version = QStringLiteral("1.4.3");
    info.package.build = 2010;
    info.installedVersion = QStringLiteral("1.4.2");
    return info;
}

// Supplies expected failure texts from the same catalogue, so the tests need not repeat its
// wording.
const AppStrings en = AppStrings::of(AppLang::en);

class UpdateButton : public ::testing::Test
{
protected:
    // Declared before the button, so it is destroyed after it. The button's install function
    // points into this object.
    HeldInstall held;
    std::unique_ptr<UpdateButtonModel> button =
        std::make_unique<UpdateButtonModel>(offer(), QStringLiteral("en"), held.function());
};

} // namespace

TEST_F(UpdateButton, StartsIdleAskingToUpdate)
{
    EXPECT_FALSE(button->installing());
    EXPECT_EQ(button->label(), QStringLiteral("Update and restart"));
    EXPECT_EQ(button->error(), QString());
    // -1 stands for no known fraction, as distinct from 0, which is a download that has reported
    // no progress yet.
    EXPECT_EQ(button->progressValue(), -1);
    EXPECT_EQ(button->stageName(), QStringLiteral("downloading"));
}

TEST_F(UpdateButton, ASecondPressWhileInstallingDoesNothing)
{
    button->install();
    // True right after the call, with no event loop run in between, so a second press is refused
    // from the first moment.
    ASSERT_TRUE(button->installing());
    EXPECT_EQ(held.installed, offer().package);
    EXPECT_EQ(button->label(), QStringLiteral("Downloading")) << "no fraction before the first report";

    button->install();
    EXPECT_EQ(held.calls, 1);
}

TEST_F(UpdateButton, ReportsDriveStageLabelAndGlyph)
{
    struct Report
    {
        UpdateStage stage;
        std::optional<double> fraction;
        const char *stageName;
        const char *label;
        qreal progress;
        qreal glyphProgress;
    };
    // A fraction of 0.426 is 42.6 percent and shows rounded as 43%, while progressValue() keeps
    // the exact number. A fraction of 0.0 still prints "0%", but a missing one leaves the
    // percentage out and reads as -1.
    const Report reports[] = {
        {UpdateStage::downloading, 0.0, "downloading", "Downloading 0%", 0, 0},
        {UpdateStage::downloading, 0.426, "downloading", "Downloading 43%", 0.426, 0.426},
        {UpdateStage::verifying, std::nullopt, "verifying", "Verifying update…", -1, -1},
        // Only a download draws its fraction on the glyph.
        {UpdateStage::preparing, 0.5, "preparing", "Preparing update… 50%", 0.5, -1},
        {UpdateStage::restarting, std::nullopt, "restarting", "Restarting…", -1, -1},
    };
    button->install();
    // Attached after install(), so the label change made by starting is not counted.
    QSignalSpy labelChanges(button.get(), &UpdateButtonModel::labelChanged);
    for (const Report &r : reports) {
        // The report is delivered by a direct call, so the checks follow at once without waiting
        // for events.
        held.report(r.stage, r.fraction);
        EXPECT_EQ(button->stageName(), QString::fromUtf8(r.stageName));
        EXPECT_EQ(button->label(), QString::fromUtf8(r.label));
        EXPECT_DOUBLE_EQ(button->progressValue(), r.progress);
        EXPECT_DOUBLE_EQ(button->glyphProgress(), r.glyphProgress);
    }
    // The five reports give five different labels, hence one signal for each.
    EXPECT_EQ(labelChanges.count(), std::size(reports));
}

TEST_F(UpdateButton, FailureShowsTheCataloguesTextAndOffersARetry)
{
    struct Case
    {
        const char *code; // empty: a failure that is no UpdateException
        QString text;
    };
    for (const Case &c : {Case{"busy", QStringLiteral("An update is already in progress.")},
                          Case{"helper", en.updateInstallError(QStringLiteral("helper"))},
                          Case{"", en.updateInstallError(QStringLiteral("install"))}}) {
        // From the second case on, this starts from the failed state, so the loop also tests
        // retrying.
        button->install();
        held.fail(QString::fromUtf8(c.code));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button->installing(); }, 1000)) << c.code;
        EXPECT_EQ(button->error(), c.text) << c.code;
        EXPECT_EQ(button->label(), QStringLiteral("Try again")) << c.code;
    }
    // Without this check, an empty catalogue text would equal an empty error, and the last case's
    // text comparison would prove nothing.
    EXPECT_NE(en.updateInstallError(QStringLiteral("install")), QString()) << "the general text exists";
    EXPECT_EQ(held.calls, 3) << "each retry started a new installation";
}

TEST_F(UpdateButton, RetryClearsTheFailureButKeepsTheLastStage)
{
    button->install();
    held.report(UpdateStage::verifying, std::nullopt);
    // The stage may go back as well as forward; the button shows whatever was reported last.
    held.report(UpdateStage::downloading, 0.9);
    held.report(UpdateStage::verifying, std::nullopt);
    held.fail(QStringLiteral("integrity"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->installing(); }, 1000));
    ASSERT_FALSE(button->error().isEmpty());

    // Attached once the failure is showing, so the single signal counted is the one that clears
    // it.
    QSignalSpy errorChanges(button.get(), &UpdateButtonModel::errorChanged);
    button->install();
    EXPECT_TRUE(button->error().isEmpty());
    EXPECT_EQ(errorChanges.count(), 1);
    EXPECT_EQ(button->progressValue(), -1);
    EXPECT_EQ(button->label(), QStringLiteral("Verifying update…")) << "the last stage reached, until a new report";
}

TEST_F(UpdateButton, TextsFollowTheLanguageAtOnce)
{
    button->install();
    held.fail(QStringLiteral("download"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->installing(); }, 1000));

    QSignalSpy labelChanges(button.get(), &UpdateButtonModel::labelChanged);
    QSignalSpy errorChanges(button.get(), &UpdateButtonModel::errorChanged);
    button->setLang(QStringLiteral("fr"));
    EXPECT_EQ(button->label(), QStringLiteral("Réessayer"));
    // The failure happened in English and now reads in French, so the text has to be looked up
    // again from the failure's code.
    EXPECT_EQ(button->error(), AppStrings::of(AppLang::fr).updateInstallError(QStringLiteral("download")));
    EXPECT_EQ(labelChanges.count(), 1);
    EXPECT_EQ(errorChanges.count(), 1);

    button->setLang(QStringLiteral("klingon"));
    EXPECT_EQ(button->langName(), QStringLiteral("fr")) << "an unknown language changes nothing";

    // The language given at construction applies from the first label, with no setLang() call.
    UpdateButtonModel russian(offer(), QStringLiteral("ru"), held.function());
    EXPECT_EQ(russian.label(), QStringLiteral("Обновить и перезапустить"));
}

TEST_F(UpdateButton, ADestroyedButtonIgnoresLateReportsAndTheEnd)
{
    button->install();
    // The installation is still suspended here, and the held object keeps the progress callback it
    // was given, so both can still fire after the button is gone.
    button.reset();
    // The installation goes on without the button; nothing may touch it.
    held.report(UpdateStage::downloading, 0.5);
    held.fail(QStringLiteral("download"));
    // Gives events still queued a chance to run before the test ends.
    QTest::qWait(20);
    // There is no button left to inspect, so getting this far is the result.
    SUCCEED();
}

#include "update_button_model_test.moc"
