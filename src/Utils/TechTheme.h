#pragma once

#include "Utils/AppVisualTheme.h"
#include "Utils/ThemePalette.h"

#include <QEasingCurve>
#include <QFont>
#include <QPalette>
#include <QString>

#include <functional>

class QIcon;
class QPainter;
class QPainterPath;
class QPointF;
class QRectF;

// The shared look of every window: fonts, the active theme, palette look-up, the standard
// controls' colours and the interface symbols. No instances; nothing here caches the theme.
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

    // Draws a named interface symbol ("gearshape", "photo", ...) centred in box at a glyph size
    // in pixels, in colour. Unknown names draw nothing. weight thickens the strokes.
    static void paintSymbol(QPainter& painter, const QString& name, const QRectF& box,
        qreal pixelSize, const QColor& colour, QFont::Weight weight = QFont::Medium);
    static bool hasSymbol(const QString& name);
    static QIcon symbolIcon(const QString& name, int pixelSize, const QColor& colour,
        QFont::Weight weight = QFont::Medium);

    // One line of text, optionally led by a symbol, centred in box: when it does not fit, the
    // font shrinks down to minimumScale of its size and then the text is cut off with an
    // ellipsis; it never wraps. Returns the scale used.
    static qreal paintFittedLabel(QPainter& painter, const QRectF& box, const QString& text,
        const QString& symbolName, const QFont& font, const QColor& colour, qreal minimumScale,
        Qt::Alignment alignment = Qt::AlignCenter);
    // The width such a label needs at full size.
    static qreal labelWidth(const QString& text, const QString& symbolName, const QFont& font);

    // The spring used for small interface motions (response 0.18 s, damping 0.85), as an
    // easing curve over springDurationMs.
    static QEasingCurve springEasing();
    static constexpr int springDurationMs = 260;

    // A soft shadow of shape (blurred over about radius pixels) moved by offset, in colour.
    static void paintSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour,
        qreal radius, const QPointF& offset);
    // A field or row lifted off its background: shape filled with `fill` over a soft shadow of
    // half-opaque `line`, outlined in `line`.
    static void paintRaisedSurface(
        QPainter& painter, const QPainterPath& shape, const QColor& fill, const QColor& line);
};
