/*
 * Feeds version texts of the form 1.4.3+2010 to the update code and checks which ones it takes. A
 * valid row must come back from readInstalledVersion split into version and build, while a refused
 * row must throw an UpdateException with the code "version". The last test gives
 * parseInstalledVersion the text built into the program itself.
 */
#include "update/installed_version.h"
#include "update/update_exception.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

struct VersionCase
{
    const char *text;
    bool valid;
    // Refused rows leave version and build out, so they are null and 0 there and must not be read.
    const char *version;
    qint64 build;
};

class InstalledVersionTest : public ::testing::TestWithParam<VersionCase>
{};

TEST_P(InstalledVersionTest, AcceptsOnlyThreeNumbersAndAPositiveBuild)
{
    const VersionCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.valid) {
        const AppVersion version = testing::await(readInstalledVersion([text] { return text; }));
        EXPECT_EQ(version, (AppVersion{QString::fromUtf8(c.version), c.build}));
        return;
    }
    try {
        testing::await(readInstalledVersion([text] { return text; }));
        FAIL() << "accepted " << c.text;
    } catch (const UpdateException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("version"));
    }
}

// 9223372036854775807 is the largest qint64 and still passes; the twenty-digit build no longer
// fits and is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, InstalledVersionTest,
    ::testing::Values(VersionCase{"1.4.3+2010", true, "1.4.3", 2010}, VersionCase{"10.0.12+1", true, "10.0.12", 1},
                      VersionCase{"1.4.3+9223372036854775807", true, "1.4.3", 9223372036854775807LL},
                      VersionCase{"1.4.3", false}, VersionCase{"1.4+2010", false}, VersionCase{"v1.4.3+2010", false},
                      VersionCase{"1.4.3-beta+2010", false}, VersionCase{"1.4.3+0", false},
                      VersionCase{"1.4.3+-5", false}, VersionCase{"1.4.3+abc", false}, VersionCase{"1.4.3+ 7", false},
                      VersionCase{"1.4.3+99999999999999999999", false}, VersionCase{"", false},
                      VersionCase{"+2010", false}));

TEST(BuiltVersionTest, ThisBuildCarriesAValidVersionText)
{
    const AppVersion version = parseInstalledVersion(builtVersionText());
    EXPECT_GT(version.build, 0);
}

} // namespace
} // namespace korvanta
