#include "app/theme/korvanta_palette.h"

#include <gtest/gtest.h>

#include <QMetaProperty>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvanta {
namespace {

using Palette = KorvantaPalette;
using PaletteGetter = const Palette &(*)();

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// --- Choice by style and brightness -------------------------------------

struct ChoiceCase
{
    const char *name;
    AppVisualStyle style;
    bool dark;
    PaletteGetter expected;
};

class PaletteChoice : public ::testing::TestWithParam<ChoiceCase>
{};

TEST_P(PaletteChoice, GivesThePaletteOfTheStyleInTheBrightness)
{
    const ChoiceCase &c = GetParam();
    EXPECT_EQ(&Palette::forStyle(c.style, c.dark), &c.expected());
}

INSTANTIATE_TEST_SUITE_P(
    StylesAndBrightnesses, PaletteChoice,
    ::testing::Values(ChoiceCase{"classicLight", AppVisualStyle::classic, false, &Palette::classicLight},
                      ChoiceCase{"classicDark", AppVisualStyle::classic, true, &Palette::classicDark},
                      ChoiceCase{"editorialLight", AppVisualStyle::editorial, false, &Palette::editorialLight},
                      ChoiceCase{"editorialDark", AppVisualStyle::editorial, true, &Palette::editorialDark},
                      ChoiceCase{"cyberMonoLight", AppVisualStyle::cyberMono, false, &Palette::cyberMonoLight},
                      ChoiceCase{"cyberMonoDark", AppVisualStyle::cyberMono, true, &Palette::cyberMonoDark},
                      // A style this build does not know falls back to classic.
                      ChoiceCase{"unknownLight", static_cast<AppVisualStyle>(7), false, &Palette::classicLight},
                      ChoiceCase{"unknownDark", static_cast<AppVisualStyle>(7), true, &Palette::classicDark}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PaletteFallback, IsClassicLight)
{
    EXPECT_EQ(Palette::fallback(), Palette::classicLight());
}

// --- Brightness and the colours that follow from it ---------------------

struct BrightnessCase
{
    const char *name;
    PaletteGetter palette;
    AppVisualStyle style;
    QString fontFamily;
    bool dark;
};

class PaletteBrightness : public ::testing::TestWithParam<BrightnessCase>
{};

TEST_P(PaletteBrightness, IsDarkFollowsTheBackgroundAndSetsTooltipAndSnackBar)
{
    const BrightnessCase &c = GetParam();
    const Palette &p = c.palette();
    EXPECT_EQ(p.isDark(), c.dark);
    if (c.dark) {
        EXPECT_EQ(p.tooltipBackground(), argb(0xF0E9ECF4));
        EXPECT_EQ(p.tooltipText(), argb(0xFF15171F));
        EXPECT_EQ(p.snackBarBackground(), p.surfaceMuted);
    } else {
        EXPECT_EQ(p.tooltipBackground(), argb(0xEE1E2130));
        EXPECT_EQ(p.tooltipText(), argb(0xFFFFFFFF));
        EXPECT_EQ(p.snackBarBackground(), argb(0xFF1E2130));
    }
}

TEST_P(PaletteBrightness, CarriesItsStyleFontAndTheCommonShape)
{
    const BrightnessCase &c = GetParam();
    const Palette &p = c.palette();
    EXPECT_EQ(p.style, c.style);
    EXPECT_EQ(p.fontFamily, c.fontFamily);
    EXPECT_EQ(p.radiusLarge, 22);
    EXPECT_EQ(p.radiusSmall, 14);
    EXPECT_EQ(p.borderWidth, 1);
    // Light palettes layer two shadows; dark ones one, plus the glow of
    // cyberMono's raised elevation.
    EXPECT_EQ(p.shadowSoft.size(), c.dark ? 1 : 2);
    EXPECT_EQ(p.shadowRaised.size(), c.dark && c.style != AppVisualStyle::cyberMono ? 1 : 2);
}

double luminance(const QColor &c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_P(PaletteBrightness, LabelsOnTheAccentReadAtLeastFourAndAHalfToOne)
{
    const Palette &p = GetParam().palette();
    EXPECT_GE(contrast(p.onAccent(), p.accent), 4.5)
        << p.onAccent().name().toStdString() << " on " << p.accent.name().toStdString();
    EXPECT_EQ(p.onAccent().alpha(), 255);
}

TEST_P(PaletteBrightness, ReadableSecondaryTextReachesFourAndAHalfToOneOnEveryFill)
{
    const Palette &p = GetParam().palette();
    const QColor text = p.textSecondaryReadable();
    for (const QColor &fill : {p.surfaceMuted, p.surface, p.background})
        EXPECT_GE(contrast(text, fill), 4.5) << text.name().toStdString() << " on " << fill.name().toStdString();
    // Where the secondary text already reads, it is left as it is.
    if (contrast(p.textSecondary, p.surfaceMuted) >= 4.5 && contrast(p.textSecondary, p.surface) >= 4.5
        && contrast(p.textSecondary, p.background) >= 4.5)
        EXPECT_EQ(text, p.textSecondary);
    else
        EXPECT_NE(text, p.textPrimary) << "moved all the way to the primary text";
}

INSTANTIATE_TEST_SUITE_P(
    SixPalettes, PaletteBrightness,
    ::testing::Values(
        BrightnessCase{"classicLight", &Palette::classicLight, AppVisualStyle::classic, {}, false},
        BrightnessCase{"classicDark", &Palette::classicDark, AppVisualStyle::classic, {}, true},
        BrightnessCase{"editorialLight", &Palette::editorialLight, AppVisualStyle::editorial, "Georgia", false},
        BrightnessCase{"editorialDark", &Palette::editorialDark, AppVisualStyle::editorial, "Georgia", true},
        BrightnessCase{"cyberMonoLight", &Palette::cyberMonoLight, AppVisualStyle::cyberMono, "Menlo", false},
        BrightnessCase{"cyberMonoDark", &Palette::cyberMonoDark, AppVisualStyle::cyberMono, "Menlo", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PaletteBrightnessRule, IgnoresAlphaAndSplitsAtHalfLuminance)
{
    Palette p = Palette::classicLight();
    // White at almost no opacity is still a light background.
    p.background = argb(0x01FFFFFF);
    EXPECT_FALSE(p.isDark());
    // Mid grey 0x80 has a luminance of about 0.216: dark, though its
    // channels are above half.
    p.background = argb(0xFF808080);
    EXPECT_TRUE(p.isDark());
    // 0xBC is the first grey at or above 0.5 (0xBB is about 0.497).
    p.background = argb(0xFFBBBBBB);
    EXPECT_TRUE(p.isDark());
    p.background = argb(0xFFBCBCBC);
    EXPECT_FALSE(p.isDark());
}

// --- Values of the tables ----------------------------------------------

TEST(PaletteValues, SpotChecks)
{
    EXPECT_EQ(Palette::classicLight().accent, argb(0xFF5568E8));
    EXPECT_EQ(Palette::classicDark().background, argb(0xFF121422));
    EXPECT_EQ(Palette::editorialDark().border, argb(0x24E8C8A8));
    EXPECT_EQ(Palette::cyberMonoLight().divider, argb(0x102B4A5E));

    const KorvantaGradient classicAccent = Palette::classicLight().accentGradient;
    EXPECT_EQ(classicAccent.first, argb(0xFF4C6EF5));
    EXPECT_EQ(classicAccent.second, argb(0xFF705CF6));
    EXPECT_EQ(classicAccent.direction, KorvantaGradient::Direction::topLeftToBottomRight);
    EXPECT_EQ(Palette::editorialLight().backgroundGradient.direction, KorvantaGradient::Direction::topToBottom);
    EXPECT_EQ(Palette::cyberMonoDark().backgroundGradient.direction, KorvantaGradient::Direction::topLeftToBottomRight);

    EXPECT_EQ(Palette::classicLight().shadowSoft.at(1),
              (KorvantaShadow{.color = argb(0x041A2238), .offsetX = 0, .offsetY = 1, .blur = 3}));
    EXPECT_EQ(Palette::cyberMonoDark().shadowRaised.at(1),
              (KorvantaShadow{.color = argb(0x142DD4A2), .offsetX = 0, .offsetY = 0, .blur = 18}));
}

TEST(PaletteValues, CyberMonoSuccessIsItsAccent)
{
    EXPECT_EQ(Palette::cyberMonoLight().success, Palette::cyberMonoLight().accent);
    EXPECT_EQ(Palette::cyberMonoDark().success, Palette::cyberMonoDark().accent);
}

// QML reads the roles by name through the meta-object; a role missing or
// misspelled there would silently draw nothing.
TEST(PaletteValues, EveryRoleIsAReadOnlyPropertyOfItsName)
{
    const Palette &p = Palette::editorialDark();
    const QMetaObject &meta = Palette::staticMetaObject;
    const struct
    {
        const char *role;
        QVariant expected;
    } roles[] = {
        {"background", p.background},
        {"surface", p.surface},
        {"surfaceMuted", p.surfaceMuted},
        {"textPrimary", p.textPrimary},
        {"textSecondary", p.textSecondary},
        {"accent", p.accent},
        {"danger", p.danger},
        {"success", p.success},
        {"warning", p.warning},
        {"border", p.border},
        {"divider", p.divider},
        {"accentGradient", QVariant::fromValue(p.accentGradient)},
        {"backgroundGradient", QVariant::fromValue(p.backgroundGradient)},
        {"radiusLarge", p.radiusLarge},
        {"radiusSmall", p.radiusSmall},
        {"borderWidth", p.borderWidth},
        {"fontFamily", p.fontFamily},
        {"style", QVariant::fromValue(p.style)},
        {"shadowSoft", QVariant::fromValue(p.shadowSoft)},
        {"shadowRaised", QVariant::fromValue(p.shadowRaised)},
        {"isDark", true},
        {"snackBarBackground", p.surfaceMuted},
    };
    for (const auto &r : roles) {
        SCOPED_TRACE(r.role);
        const int index = meta.indexOfProperty(r.role);
        ASSERT_GE(index, 0);
        const QMetaProperty property = meta.property(index);
        EXPECT_FALSE(property.isWritable());
        EXPECT_EQ(property.readOnGadget(&p), r.expected);
    }
}

// --- Interpolation ------------------------------------------------------

struct LerpCase
{
    const char *name;
    double t;
    bool takesOthersFontAndStyle;
};

class PaletteLerp : public ::testing::TestWithParam<LerpCase>
{};

TEST_P(PaletteLerp, SwitchesFontAndStyleHalfWayAndTakesGradientsAndShadowsAtOnce)
{
    const LerpCase &c = GetParam();
    const Palette &from = Palette::classicLight();
    const Palette &to = Palette::editorialDark();
    const Palette mid = from.lerp(to, c.t);

    const Palette &fontSource = c.takesOthersFontAndStyle ? to : from;
    EXPECT_EQ(mid.fontFamily, fontSource.fontFamily);
    EXPECT_EQ(mid.style, fontSource.style);
    EXPECT_EQ(mid.accentGradient, to.accentGradient);
    EXPECT_EQ(mid.backgroundGradient, to.backgroundGradient);
    EXPECT_EQ(mid.shadowSoft, to.shadowSoft);
    EXPECT_EQ(mid.shadowRaised, to.shadowRaised);
}

INSTANTIATE_TEST_SUITE_P(Fractions, PaletteLerp,
                         ::testing::Values(LerpCase{"start", 0.0, false}, LerpCase{"justBeforeHalf", 0.49, false},
                                           LerpCase{"half", 0.5, true}, LerpCase{"end", 1.0, true},
                                           LerpCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PaletteLerpValues, EndsAreTheTwoPalettesColoursAndShape)
{
    const Palette &from = Palette::classicLight();
    const Palette &to = Palette::cyberMonoDark();

    Palette atStart = from;
    atStart.accentGradient = to.accentGradient;
    atStart.backgroundGradient = to.backgroundGradient;
    atStart.shadowSoft = to.shadowSoft;
    atStart.shadowRaised = to.shadowRaised;
    EXPECT_EQ(from.lerp(to, 0.0), atStart);
    EXPECT_EQ(from.lerp(to, 1.0), to);
}

TEST(PaletteLerpValues, ColoursMoveLinearlyInEveryChannelIncludingAlpha)
{
    Palette from = Palette::classicLight();
    Palette to = Palette::classicLight();
    from.border = argb(0x00204060);
    to.border = argb(0xC8A0E0FC);
    from.radiusLarge = 22;
    to.radiusLarge = 30;
    to.borderWidth = 3;

    const Palette half = from.lerp(to, 0.5);
    EXPECT_EQ(half.border.rgba(), 0x646090AEu);
    EXPECT_EQ(half.radiusLarge, 26);
    EXPECT_EQ(half.borderWidth, 2);

    const Palette quarter = from.lerp(to, 0.25);
    EXPECT_EQ(quarter.border.rgba(), 0x32406887u);
    EXPECT_EQ(quarter.radiusLarge, 24);
}

TEST(PaletteLerpValues, NotANumberGivesTheOtherPaletteWhole)
{
    EXPECT_EQ(Palette::editorialLight().lerp(Palette::cyberMonoDark(), std::nan("")), Palette::cyberMonoDark());
}

TEST(PaletteLerpValues, AnExtensionOfAnotherKindLeavesTheReceiverUnchanged)
{
    const Palette &self = Palette::editorialLight();
    const Palette &other = Palette::classicDark();
    EXPECT_EQ(self.lerp(QVariant::fromValue(other.accent), 0.5), self);
    EXPECT_EQ(self.lerp(QVariant::fromValue(other.accentGradient), 0.5), self);
    EXPECT_EQ(self.lerp(QVariant(), 0.5), self);
    EXPECT_EQ(self.lerp(QVariant::fromValue(other), 0.5), self.lerp(other, 0.5));
}

} // namespace
} // namespace korvanta
