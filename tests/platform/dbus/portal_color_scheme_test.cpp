// The colour-scheme backend against a settings portal mocked with
// python3-dbusmock on the private session bus.
#include "platform/linux/portal_color_scheme.h"

#include "dbus_mock.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace korvanta;
using korvanta::testing::DbusMock;
using namespace std::chrono_literals;

namespace {

const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

/// A portal whose Read answers the colour scheme with `readCode` (Python).
std::unique_ptr<DbusMock> portal(const QString &readCode)
{
    auto mock = DbusMock::start(QStringLiteral("org.freedesktop.portal.Desktop"),
                                QStringLiteral("/org/freedesktop/portal/desktop"),
                                {QStringLiteral("org.freedesktop.portal.Desktop"),
                                 QStringLiteral("/org/freedesktop/portal/desktop"), settingsInterface});
    if (mock)
        mock->addMethod(settingsInterface, QStringLiteral("Read"), QStringLiteral("ss"), QStringLiteral("v"), readCode);
    return mock;
}

void announce(const DbusMock &portal, const QString &group, const QString &key, uint value)
{
    portal.emitSignal(settingsInterface, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                      {group, key, QVariant::fromValue(QDBusVariant(value))});
}

struct ReadCase
{
    const char *name;
    const char *readCode;
};

class PortalReadTest : public ::testing::TestWithParam<ReadCase>
{};

TEST_P(PortalReadTest, AnswerOfDarkThenAnnouncedLightBothCallBack)
{
    auto mock = portal(QString::fromLatin1(GetParam().readCode));
    ASSERT_TRUE(mock);
    PortalColorScheme scheme;
    int changes = 0;
    scheme.setOnChanged([&] { ++changes; });
    EXPECT_FALSE(scheme.prefersDark()); // the answer is still on its way

    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000));
    EXPECT_TRUE(scheme.prefersDark());
    const QList<QVariantList> reads = mock->calls(QStringLiteral("Read"));
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0], (QVariantList{"org.freedesktop.appearance", "color-scheme"}));

    // Other settings, and a repeat of the scheme in force, change nothing.
    announce(*mock, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 0);
    announce(*mock, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 0);
    announce(*mock, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    announce(*mock, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 5000));
    EXPECT_FALSE(scheme.prefersDark());
}

// The portal's Read wraps the setting's variant in another variant; a portal
// that answers it wrapped once is read the same way.
INSTANTIATE_TEST_SUITE_P(Answers, PortalReadTest,
                         ::testing::Values(ReadCase{"WrappedTwice", "ret = dbus.UInt32(1, variant_level=2)"},
                                           ReadCase{"WrappedOnce", "ret = dbus.UInt32(1)"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PortalColorScheme, NoPreferenceIsLightWithoutACallback)
{
    auto mock = portal(QStringLiteral("ret = dbus.UInt32(0, variant_level=2)"));
    ASSERT_TRUE(mock);
    PortalColorScheme scheme;
    int changes = 0;
    scheme.setOnChanged([&] { ++changes; });
    // The portal sends its answer before the change it announces next, and
    // both arrive in that order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mock->calls(QStringLiteral("Read")).isEmpty(); }, 5000));
    announce(*mock, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000));
    EXPECT_TRUE(scheme.prefersDark());
}

// `system` mode follows every change the desktop announces, not only the
// first: each one reaches the callback in order. Run in a process of its own
// (see tests/CMakeLists.txt), so nothing an earlier test registered helps.
TEST(PortalColorScheme, FollowsEveryAnnouncedChange)
{
    auto mock = portal(QStringLiteral("ret = dbus.UInt32(0, variant_level=2)"));
    ASSERT_TRUE(mock);
    PortalColorScheme scheme;
    QList<bool> seen;
    scheme.setOnChanged([&] { seen.append(scheme.prefersDark()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mock->calls(QStringLiteral("Read")).isEmpty(); }, 5000));

    const QString group = QStringLiteral("org.freedesktop.appearance");
    const QString key = QStringLiteral("color-scheme");
    for (const uint value : {1u, 2u, 1u, 0u, 1u})
        announce(*mock, group, key, value);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 5; }, 5000)) << seen.size() << " changes seen";
    EXPECT_EQ(seen, (QList<bool>{true, false, true, false, true}));
}

TEST(PortalColorScheme, LightWithoutAPortalOrABus)
{
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/korvanta-test-bus"), QStringLiteral("korvanta-test-nowhere"));
    int changes = 0;
    PortalColorScheme withoutBus(nowhere);
    withoutBus.setOnChanged([&] { ++changes; });
    PortalColorScheme withoutPortal(QDBusConnection::sessionBus(), 300ms);
    withoutPortal.setOnChanged([&] { ++changes; });
    QTest::qWait(500); // longer than the read may take
    EXPECT_FALSE(withoutBus.prefersDark());
    EXPECT_FALSE(withoutPortal.prefersDark());
    EXPECT_EQ(changes, 0);
}

} // namespace
