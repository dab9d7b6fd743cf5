#pragma once

#include "Utils/AppVisualTheme.h"
#include "Utils/FittedLabel.h"
#include "Utils/SoftShadow.h"
#include "Utils/SpringEasing.h"
#include "Utils/ThemePalette.h"
#include "Utils/ThemeSymbols.h"

#include <QEasingCurve>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

#include <functional>

class QPainter;
class QPainterPath;
class QPointF;
class QRectF;

// The shared look of every window: fonts, the active theme, palette look-up, the standard
// controls' colours. No instances; nothing here caches the theme.
class TechTheme
{
public:
    TechTheme() = delete;

    // Window and section headers.
    static const QFont& displayFont();
    // Labels of the preview pane and the settings view.
    static const QFont& labelFont();
    // Captions, badges, the shortcut recorder's prompt.
    static const QFont& monoFont();

    // The interface's system font at a pixel size (never a point size). Every family list ends
    // in the colour emoji font before any font with monochrome emoji, so emoji are in colour
    // in every text the program draws. Fonts are made once per size and weight.
    static QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    // The system font's rounded design; the Linux families have none, so it is the system font.
    static QFont roundedFont(int pixelSize, QFont::Weight weight = QFont::Normal);

    // Where the active theme comes from: the program hands in the settings' choice where it
    // is wired together, so the theme knows nothing of how settings are stored.
    using ThemeSource = std::function<AppVisualTheme()>;

    // The choice of the source handed in, asked at every call; the night theme while there is
    // none.
    static AppVisualTheme activeTheme();
    static ThemePalette palette(AppVisualTheme theme);
    static ThemePalette activePalette() { return palette(activeTheme()); }

    // The source activeTheme() asks; an empty one (the default) means the night theme.
    static void setThemeSource(ThemeSource source);

    // Colours for the toolkit's own controls (line edits, scroll bars, message boxes, menus).
    static QPalette widgetPalette(AppVisualTheme theme);
    // Puts the active theme's widget palette on the application and repaints every widget, so
    // a theme change reaches every window at once, open or hidden, as a restart would; the one
    // notification all of them follow. Widgets with a style sheet are polished again, since a
    // style sheet keeps the palette it was polished under.
    static void applyToApplication();

    // The frosted layer under small controls and panels that sit on the window background, so
    // they read as lifted off it; semi-opaque, since without a compositor nothing behind the
    // window would show through a transparent one.
    static QColor materialTint(AppVisualTheme theme);

    // The interface symbols (ThemeSymbols), fitted labels (FittedLabel), the spring
    // (SpringEasing) and shadows (SoftShadow), here too so that a window reaches its whole look
    // through one name.
    static void paintSymbol(QPainter& painter, const QString& name, const QRectF& box,
        qreal pixelSize, const QColor& colour, QFont::Weight weight = QFont::Medium)
    {
        ThemeSymbols::paint(painter, name, box, pixelSize, colour, weight);
    }
    static bool hasSymbol(const QString& name) { return ThemeSymbols::has(name); }
    static QIcon symbolIcon(const QString& name, int pixelSize, const QColor& colour,
        QFont::Weight weight = QFont::Medium)
    {
        return ThemeSymbols::icon(name, pixelSize, colour, weight);
    }

    static qreal paintFittedLabel(QPainter& painter, const QRectF& box, const QString& text,
        const QString& symbolName, const QFont& font, const QColor& colour, qreal minimumScale,
        Qt::Alignment alignment = Qt::AlignCenter)
    {
        return FittedLabel::paint(
            painter, box, text, symbolName, font, colour, minimumScale, alignment);
    }
    static qreal labelWidth(const QString& text, const QString& symbolName, const QFont& font)
    {
        return FittedLabel::width(text, symbolName, font);
    }

    static QEasingCurve springEasing() { return SpringEasing::curve(); }
    static constexpr int springDurationMs = SpringEasing::durationMs;

    static void paintSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour,
        qreal radius, const QPointF& offset)
    {
        SoftShadow::paint(painter, shape, colour, radius, offset);
    }
    static void paintRaisedSurface(
        QPainter& painter, const QPainterPath& shape, const QColor& fill, const QColor& line)
    {
        SoftShadow::paintRaisedSurface(painter, shape, fill, line);
    }
};
