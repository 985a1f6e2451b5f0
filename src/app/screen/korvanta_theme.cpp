/*
 * Turns the visual style, the brightness mode and the desktop's dark preference into one palette
 * and moves the interface to it. Each setter stores its input, emits inputsChanged and calls
 * retarget(), which picks the target and starts the transition. The transition's ticks blend _from
 * and _to and pass the result to show(), the only place after construction that changes _current
 * and emits paletteChanged. Separate helpers turn gradients, shadows and label text into forms QML
 * can use.
 */
#include "app/screen/korvanta_theme.h"

#include <QFont>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace korvanta {

namespace {
// The QPointer resets itself when the theme is destroyed, so create() then finds null and builds a
// new one instead of returning a dangling pointer.
QPointer<KorvantaTheme> &sharedInstance()
{
    static QPointer<KorvantaTheme> instance;
    return instance;
}
} // namespace

// _to and _current copy _from, which works because _from is declared before them; keep that order
// in the class.
KorvantaTheme::KorvantaTheme(QObject *parent)
    : QObject(parent), _from(KorvantaPalette::fallback()), _to(_from), _current(_from)
{
    _transition.setDuration(transitionMs);
    _transition.setStartValue(0.0);
    _transition.setEndValue(1.0);
    connect(&_transition, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &t) { show(_from.lerp(_to, t.toDouble())); });
    // The last tick may stop short of 1; the target is where it must end.
    connect(&_transition, &QVariantAnimation::finished, this, [this] { show(_to); });
}

KorvantaTheme *KorvantaTheme::create(QQmlEngine *engine, QJSEngine *)
{
    if (KorvantaTheme *theme = sharedInstance()) {
        // QML would otherwise take ownership of what a singleton factory returns and delete a
        // theme its caller still owns.
        QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
        return theme;
    }
    return new KorvantaTheme(engine);
}

void KorvantaTheme::setInstance(KorvantaTheme *theme)
{
    sharedInstance() = theme;
}

QString KorvantaTheme::fontFamily() const
{
    return _current.fontFamily.isEmpty() ? QGuiApplication::font().family() : _current.fontFamily;
}

QString KorvantaTheme::styleName() const
{
    return name(_current.style);
}

QString KorvantaTheme::visualStyle() const
{
    return name(_style);
}

void KorvantaTheme::setVisualStyle(const QString &style)
{
    // An unknown name selects classic; it does not keep the style set before.
    const AppVisualStyle parsed = enumFromName<AppVisualStyle>(style).value_or(AppVisualStyle::classic);
    if (parsed == _style)
        return;
    // Stored before the signal so that a handler reading visualStyle() already sees the new value,
    // while the palette still shows the old one.
    _style = parsed;
    emit inputsChanged();
    retarget();
}

QString KorvantaTheme::brightnessMode() const
{
    return name(_mode);
}

void KorvantaTheme::setBrightnessMode(const QString &mode)
{
    const AppBrightnessMode parsed = enumFromName<AppBrightnessMode>(mode).value_or(AppBrightnessMode::system);
    if (parsed == _mode)
        return;
    _mode = parsed;
    emit inputsChanged();
    retarget();
}

void KorvantaTheme::setSystemPrefersDark(bool dark)
{
    if (dark == _systemDark)
        return;
    _systemDark = dark;
    emit inputsChanged();
    retarget();
}

namespace {

bool startsEmoji(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF)
           || (c >= 0x2B00 && c <= 0x2BFF);
}

/// Variation selector 16, the zero-width joiner and the skin tones belong
/// to the emoji before them.
bool continuesEmoji(char32_t c)
{
    return c == 0xFE0F || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF) || startsEmoji(c);
}

} // namespace

// Walks code points, not UTF-16 units, since many emoji take two units. In "Hi 🙂!" the font run
// opens before 🙂 and closes before the exclamation mark.
QString KorvantaTheme::withColourEmoji(const QString &text) const
{
    QString out;
    bool inEmoji = false;
    for (const char32_t c : text.toUcs4()) {
        // A joiner or variation selector prolongs a run but cannot start one, so a stray one in
        // plain text keeps the normal font.
        const bool emoji = inEmoji ? continuesEmoji(c) : startsEmoji(c);
        if (emoji != inEmoji)
            out += emoji ? QStringLiteral("<font face=\"Noto Color Emoji\">") : QStringLiteral("</font>");
        inEmoji = emoji;
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'\n')
            out += QStringLiteral("<br>");
        else
            out += QString::fromUcs4(&c, 1);
    }
    // Text that ends in an emoji has no later character to close its run.
    if (inEmoji)
        out += QStringLiteral("</font>");
    return out;
}

QVariantMap KorvantaTheme::swatch(const QString &style, bool dark) const
{
    const KorvantaPalette &palette =
        KorvantaPalette::forStyle(enumFromName<AppVisualStyle>(style).value_or(AppVisualStyle::classic), dark);
    return {
        {QStringLiteral("background"), palette.background},
        {QStringLiteral("accent"), palette.accent},
        {QStringLiteral("border"), palette.border},
        {QStringLiteral("first"), palette.accentGradient.first},
        {QStringLiteral("second"), palette.accentGradient.second},
    };
}

QVariantMap KorvantaTheme::gradientMap(const KorvantaGradient &gradient)
{
    return {
        {QStringLiteral("first"), gradient.first},
        {QStringLiteral("second"), gradient.second},
        {QStringLiteral("diagonal"), gradient.direction == KorvantaGradient::Direction::topLeftToBottomRight},
    };
}

QVariantList KorvantaTheme::shadowList(const QList<KorvantaShadow> &shadows)
{
    QVariantList list;
    for (const KorvantaShadow &shadow : shadows) {
        list.append(QVariantMap{
            {QStringLiteral("color"), shadow.color},
            {QStringLiteral("offsetX"), shadow.offsetX},
            {QStringLiteral("offsetY"), shadow.offsetY},
            {QStringLiteral("blur"), shadow.blur},
        });
    }
    return list;
}

void KorvantaTheme::retarget()
{
    // The desktop's preference counts only in system mode: with the mode set to light, dark stays
    // false even when _systemDark is true.
    const bool dark = _mode == AppBrightnessMode::dark || (_mode == AppBrightnessMode::system && _systemDark);
    const KorvantaPalette &target = KorvantaPalette::forStyle(_style, dark);
    // Compared with the target, not with what is on screen, so an input that leads to the same
    // palette lets a running transition finish undisturbed.
    if (target == _to)
        return;
    // A change during a transition starts from what is on screen, so the
    // colours never jump.
    _transition.stop();
    _from = _current;
    _to = target;
    _transition.start();
}

void KorvantaTheme::settle()
{
    // Stopped first, so that no later tick can put a blend back over the target.
    _transition.stop();
    _from = _to;
    show(_to);
}

void KorvantaTheme::show(const KorvantaPalette &palette)
{
    if (palette == _current)
        return;
    _current = palette;
    emit paletteChanged();
}

} // namespace korvanta
