// The theme in force: which palette the settings and the desktop's
// preference choose, and the 200 ms move from one palette to the next.
#include "app/screen/korvanta_theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace korvanta;

// The QML module's type registration function, declared by hand so that a test can refer to it
// without a header.
extern void qml_register_types_Korvanta();

namespace {

/// Puts the theme's transition at `ms` of its 200.
void stepTo(KorvantaTheme &theme, int ms)
{
    // Paused first, because a running animation would be moved on by its own timer; setting the
    // time of a paused one still applies the values for that moment.
    theme.transition().pause();
    theme.transition().setCurrentTime(ms);
}

} // namespace

// The rows with a fixed mode and a contrary desktop preference show that only "system" listens to
// the desktop: "classic" with "light" stays light although the desktop asks for dark.
TEST(Theme, SettingsAndDesktopPreferenceChooseThePalette)
{
    const struct
    {
        const char *style;
        const char *mode;
        bool desktopDark;
        const KorvantaPalette &expected;
    } cases[] = {
        {"classic", "light", true, KorvantaPalette::classicLight()},
        {"classic", "dark", false, KorvantaPalette::classicDark()},
        {"editorial", "system", true, KorvantaPalette::editorialDark()},
        {"editorial", "system", false, KorvantaPalette::editorialLight()},
        {"cyberMono", "dark", false, KorvantaPalette::cyberMonoDark()},
        // A style a newer build wrote falls back to the classic palette.
        {"aurora", "light", false, KorvantaPalette::classicLight()},
    };
    for (const auto &c : cases) {
        KorvantaTheme theme(nullptr);
        theme.setVisualStyle(QString::fromLatin1(c.style));
        theme.setBrightnessMode(QString::fromLatin1(c.mode));
        theme.setSystemPrefersDark(c.desktopDark);
        // Ends the transition at its target, so that palette() returns the chosen palette and not
        // a blend on the way to it.
        theme.settle();
        EXPECT_EQ(theme.palette(), c.expected) << c.style << " " << c.mode;
    }
}

TEST(Theme, SystemModeFollowsTheDesktopAsItChanges)
{
    KorvantaTheme theme(nullptr);
    theme.setBrightnessMode(QStringLiteral("system"));
    // Settled in the light palette, so the change below starts from a known place.
    theme.settle();
    ASSERT_FALSE(theme.isDark());

    theme.setSystemPrefersDark(true);
    // The target changes at once, while palette() would still show the start of the move; no event
    // loop runs here to advance it.
    EXPECT_EQ(theme.target(), KorvantaPalette::classicDark());
    EXPECT_EQ(theme.transition().duration(), 200);

    // The desktop preference is still true from above, so it is set to false first; setting true
    // again on its own might be no change at all.
    theme.setBrightnessMode(QStringLiteral("light"));
    theme.setSystemPrefersDark(false);
    theme.setSystemPrefersDark(true);
    EXPECT_EQ(theme.target(), KorvantaPalette::classicLight()) << "a fixed mode ignores the desktop";
}

TEST(Theme, AStyleChangeMovesColoursSmoothlyAndSwitchesTheFontHalfWay)
{
    KorvantaTheme theme(nullptr);
    theme.setBrightnessMode(QStringLiteral("light"));
    theme.settle();
    // Attached after settling, so only the signals of the style change are counted.
    QSignalSpy changes(&theme, &KorvantaTheme::paletteChanged);

    theme.setVisualStyle(QStringLiteral("editorial"));
    const KorvantaPalette &from = KorvantaPalette::classicLight();
    const KorvantaPalette &to = KorvantaPalette::editorialLight();

    // 98 of 200 ms is 0.49, just short of half: the colours are already blended by that share,
    // while the font is still the classic one, whose family is empty.
    stepTo(theme, 98);
    EXPECT_EQ(theme.palette().fontFamily, QString());
    EXPECT_EQ(theme.palette().accent, from.lerp(to, 0.49).accent);
    EXPECT_NE(theme.palette().accent, from.accent);
    EXPECT_NE(theme.palette().accent, to.accent);

    // 100 of 200 ms is exactly half, the point from which the font and the style are those of the
    // new palette.
    stepTo(theme, 100);
    EXPECT_EQ(theme.palette().fontFamily, QStringLiteral("Georgia"));
    EXPECT_EQ(theme.palette().style, AppVisualStyle::editorial);

    stepTo(theme, 200);
    EXPECT_EQ(theme.palette(), to);
    // At least one signal for each of the three steps; starting the change may add more.
    EXPECT_GE(changes.count(), 3);
}

TEST(Theme, AChangeDuringATransitionContinuesFromWhatIsShown)
{
    KorvantaTheme theme(nullptr);
    theme.setBrightnessMode(QStringLiteral("light"));
    theme.settle();
    theme.setBrightnessMode(QStringLiteral("dark"));
    stepTo(theme, 100);
    // A copy, since the next change alters what palette() returns.
    const KorvantaPalette halfway = theme.palette();

    theme.setBrightnessMode(QStringLiteral("light"));

    // Colours carry on from where they are; gradients and shadows are never
    // blended and are the new target's at once.
    EXPECT_EQ(theme.palette().background, halfway.background) << "no jump when the direction turns";
    EXPECT_EQ(theme.palette().accent, halfway.accent);
    EXPECT_EQ(theme.palette().textPrimary, halfway.textPrimary);
    // The turned-back move ends at 200 ms like a full one, although it began half way.
    stepTo(theme, 200);
    EXPECT_EQ(theme.palette(), KorvantaPalette::classicLight());
}

TEST(Theme, QmlReadsTheThemeTheProgramSet)
{
    // Reading the function's address through a volatile keeps the reference in the program, so the
    // linker cannot leave out the module's registration.
    volatile auto registration = &qml_register_types_Korvanta;
    Q_UNUSED(registration);
    KorvantaTheme theme(nullptr);
    theme.setVisualStyle(QStringLiteral("cyberMono"));
    theme.setBrightnessMode(QStringLiteral("dark"));
    theme.settle();
    // Set before the engine evaluates the import, so that the Theme the probe reads is this
    // object.
    KorvantaTheme::setInstance(&theme);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The property is a binding, not a copy: the second half of the test relies on it being
    // evaluated again when the palette changes.
    component.setData("import QtQuick\nimport Korvanta\nQtObject { property color background: Theme.background }",
                      QUrl());
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << qPrintable(component.errorString());
    EXPECT_EQ(probe->property("background").value<QColor>(), KorvantaPalette::cyberMonoDark().background);

    theme.setBrightnessMode(QStringLiteral("light"));
    theme.settle();
    EXPECT_EQ(probe->property("background").value<QColor>(), KorvantaPalette::cyberMonoLight().background);
    // The theme is a local of this test, so the shared pointer to it must be cleared before it
    // goes away.
    KorvantaTheme::setInstance(nullptr);
}

TEST(Theme, EmojiOfTheLabelsComeFromTheColourFontAndTheRestIsEscaped)
{
    KorvantaTheme theme(nullptr);
    const QString colour = QStringLiteral("<font face=\"Noto Color Emoji\">");
    // Only the emoji goes inside the font tag, together with its variation selector if it has one.
    // The arrow in the last row is a symbol but no emoji and stays plain, while the markup
    // characters around it are escaped.
    const struct
    {
        const char *label;
        QString expected;
    } cases[] = {
        {"✨ Classic (SF)", colour + QStringLiteral("✨</font> Classic (SF)")},
        // The sun with its variation selector, one emoji.
        {"☀️ Light", colour + QStringLiteral("☀️</font> Light")},
        {"⌨️ Terminal (Menlo)", colour + QStringLiteral("⌨️</font> Terminal (Menlo)")},
        {"Nothing yet 🙂", QStringLiteral("Nothing yet ") + colour + QStringLiteral("🙂</font>")},
        {"<b>a</b> & → b", QStringLiteral("&lt;b&gt;a&lt;/b&gt; &amp; → b")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(theme.withColourEmoji(QString::fromUtf8(c.label)), c.expected) << c.label;
}
