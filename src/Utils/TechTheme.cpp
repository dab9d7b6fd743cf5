#include "Utils/TechTheme.h"

#include "Utils/TechScrollBarStyle.h"

#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Fonts from Debian packages (fonts-inter, fonts-dejavu-core, fonts-noto-color-emoji) that the
// setup installs, so every window has the same faces and widths on any desktop; the later names
// in each list catch a machine that lacks the first.
// DejaVu carries monochrome emoji, so the colour emoji font comes before it: a character is
// taken from the first family in the list that has it.
const QString emojiFamily = QStringLiteral("Noto Color Emoji");
const QStringList systemFamilies { QStringLiteral("Inter"), emojiFamily,
    QStringLiteral("DejaVu Sans") };
const QStringList condensedFamilies { QStringLiteral("DejaVu Sans Condensed"),
    QStringLiteral("Inter"), emojiFamily };
const QStringList monoFamilies { QStringLiteral("DejaVu Sans Mono"), emojiFamily,
    QStringLiteral("Monospace") };

QFont makeFont(const QStringList& families, int pixelSize, QFont::Weight weight)
{
    // Rows and labels ask for their fonts at every paint; a font is made once.
    static QHash<QString, QFont> made;
    const QString key = families.first() + QLatin1Char('/') + QString::number(pixelSize)
        + QLatin1Char('/') + QString::number(weight);
    const auto found = made.constFind(key);
    if (found != made.constEnd()) {
        return *found;
    }
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    made.insert(key, font);
    return font;
}

TechTheme::ThemeSource& themeSource()
{
    static TechTheme::ThemeSource source;
    return source;
}

} // namespace

const QFont& TechTheme::displayFont()
{
    static const QFont font = makeFont(condensedFamilies, 18, QFont::Bold);
    return font;
}

const QFont& TechTheme::labelFont()
{
    static const QFont font = makeFont(systemFamilies, 12, QFont::DemiBold);
    return font;
}

const QFont& TechTheme::monoFont()
{
    // The caption text style is 10 pixels.
    static const QFont font = makeFont(monoFamilies, 10, QFont::Medium);
    return font;
}

QFont TechTheme::systemFont(int pixelSize, QFont::Weight weight)
{
    return makeFont(systemFamilies, pixelSize, weight);
}

QFont TechTheme::monospacedFont(int pixelSize, QFont::Weight weight)
{
    return makeFont(monoFamilies, pixelSize, weight);
}

QFont TechTheme::roundedFont(int pixelSize, QFont::Weight weight)
{
    return makeFont(systemFamilies, pixelSize, weight);
}

AppVisualTheme TechTheme::activeTheme()
{
    const TechTheme::ThemeSource& source = themeSource();
    return source ? source() : AppVisualTheme::glassNight;
}

ThemePalette TechTheme::palette(AppVisualTheme theme)
{
    return theme == AppVisualTheme::glassDay ? ThemePalette::day() : ThemePalette::night();
}

void TechTheme::setThemeSource(ThemeSource source)
{
    themeSource() = std::move(source);
}

QPalette TechTheme::widgetPalette(AppVisualTheme theme)
{
    const ThemePalette p = palette(theme);
    QPalette q;
    const QColor base = theme == AppVisualTheme::glassDay ? p.surface : p.backgroundSecondary;
    for (const auto group : { QPalette::Active, QPalette::Inactive }) {
        q.setColor(group, QPalette::Window, p.background);
        q.setColor(group, QPalette::WindowText, p.text);
        q.setColor(group, QPalette::Base, base);
        q.setColor(group, QPalette::AlternateBase, p.elevated);
        q.setColor(group, QPalette::Text, p.text);
        q.setColor(group, QPalette::PlaceholderText, p.muted);
        q.setColor(group, QPalette::Button, p.elevated);
        q.setColor(group, QPalette::ButtonText, p.text);
        q.setColor(group, QPalette::BrightText, p.onAccent);
        q.setColor(group, QPalette::Highlight, p.success);
        q.setColor(group, QPalette::HighlightedText, p.onAccent);
        q.setColor(group, QPalette::ToolTipBase, p.elevated);
        q.setColor(group, QPalette::ToolTipText, p.text);
        q.setColor(group, QPalette::Link, p.accent);
        q.setColor(group, QPalette::LinkVisited, p.accentSecondary);
        q.setColor(group, QPalette::Light, p.elevated.lighter(115));
        q.setColor(group, QPalette::Midlight, p.elevated);
        q.setColor(group, QPalette::Mid, p.line);
        q.setColor(group, QPalette::Dark, p.line.darker(130));
        q.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    const QColor dimText = ThemePalette::withOpacity(p.muted, 0.7);
    q.setColor(QPalette::Disabled, QPalette::Window, p.background);
    q.setColor(QPalette::Disabled, QPalette::Base, base);
    q.setColor(QPalette::Disabled, QPalette::Button, p.elevated);
    q.setColor(QPalette::Disabled, QPalette::WindowText, dimText);
    q.setColor(QPalette::Disabled, QPalette::Text, dimText);
    q.setColor(QPalette::Disabled, QPalette::ButtonText, dimText);
    q.setColor(QPalette::Disabled, QPalette::Highlight, p.line);
    q.setColor(QPalette::Disabled, QPalette::HighlightedText, p.text);
    return q;
}

void TechTheme::applyToApplication()
{
    if (!qApp) {
        return;
    }
    // Fusion draws every standard control from the palette alone, so the palette is the whole
    // theme for them; desktop styles would mix in colours of their own.
    if (!qobject_cast<TechScrollBarStyle*>(QApplication::style())) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(new TechScrollBarStyle(fusion));
        }
    }
    QApplication::setFont(systemFont(13));
    const QPalette wanted = widgetPalette(activeTheme());
    if (QApplication::palette() == wanted) {
        return;
    }
    QApplication::setPalette(wanted);
    // Every widget of every window, open or hidden, takes the new palette now. Those with a
    // style sheet need more: the style sheet resolved their whole palette once, when they were
    // polished, and holds it as their own, which a new application palette no longer reaches
    // (their text, caret and selection would keep the old theme's colours). They are polished
    // again under the new palette. The rest look the theme up as they paint, so a repaint is
    // all they need.
    const auto widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->testAttribute(Qt::WA_StyleSheet)) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        widget->update();
    }
}

QColor TechTheme::materialTint(AppVisualTheme theme)
{
    // A frosted layer: lighter than the surface in the day theme, a smoky grey at night.
    return theme == AppVisualTheme::glassDay ? QColor(255, 255, 255, 150) : QColor(58, 61, 57, 150);
}
