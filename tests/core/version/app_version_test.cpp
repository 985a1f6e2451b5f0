/*
 * Pins down how version strings are ordered, first as bare strings through compareVersions, then
 * with a build number as the tie-breaker through isOlderThan.
 */
#include "version/app_version.h"

#include <gtest/gtest.h>

using namespace korvanta;

TEST(CompareVersions, NormalisesPrefixesSuffixesAndMissingPieces)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    // A piece counts by its leading digits, so 2a is 2, and an empty, missing or wordy piece is 0.
    // Pieces compare as numbers, which puts 1.10.0 above 1.9.9.
    const Case cases[] = {
        {"v1.2", "1.2.0", 0},
        {"V1.2.0", "1.2", 0},
        {"1.10.0", "1.9.9", 1},
        {"1.9.9", "1.10.0", -1},
        {"1.2.3-beta", "1.2.3", 0},
        {"1.2.3+77", "1.2.3", 0},
        {"1.2.x", "1.2.0", 0},
        {"abc", "0", 0},
        {"abc", "0.0.1", -1},
        {" 2.0.0 ", "1.99.99", 1},
        {"1.2a.3", "1.2.3", 0},
        {"", "0.0", 0},
        {"1..3", "1.0.3", 0},
        {"1.0.0.1", "1.0.0", 1},
        // A run of digits beyond 64 bits must not wrap into a small number.
        {"99999999999999999999999.0", "1.0", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST(AppVersion, IsOlderThanComparesVersionThenBuild)
{
    const AppVersion installed{QStringLiteral("1.4.3"), 2010};
    EXPECT_TRUE(installed.isOlderThan(QStringLiteral("1.4.3"), 2011));
    EXPECT_TRUE(installed.isOlderThan(QStringLiteral("1.4.4"), 1));
    EXPECT_FALSE(installed.isOlderThan(QStringLiteral("1.4.3"), 2010));
    // A lower version is never newer, however high its build.
    EXPECT_FALSE(installed.isOlderThan(QStringLiteral("1.4.2"), 9999));
    // The prefix and suffix drop out, the versions tie, and build 2009 is below 2010.
    EXPECT_FALSE(installed.isOlderThan(QStringLiteral("v1.4.3-rc1"), 2009));
}
