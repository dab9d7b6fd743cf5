/*
 * A two-button control for choosing the day or night theme. The picker reads the current choice
 * through the getter and stores a new one through the setter. It paints the frame and an accent
 * highlight itself, and each button paints only its symbol over it. The highlight's place is a
 * fractional button index, 0 for day and 1 for night, animated with the spring easing whenever
 * refresh() finds it away from the current choice.
 */
#include "Utils/ThemeModePicker.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padding = 4;
constexpr int spacing = 4;
constexpr int buttonWidth = 34;
constexpr int buttonHeight = 28;

// Every theme other than day maps to the night slot, index 1.
int indexOf(AppVisualTheme theme)
{
    return theme == AppVisualTheme::glassDay ? 0 : 1;
}

} // namespace

// One theme's button: only its symbol; the picker paints the highlight behind it so that the
// highlight can move between the two.
class ThemeModePickerButton : public QAbstractButton
{
public:
    ThemeModePickerButton(ThemeModePicker* picker, AppVisualTheme theme)
        : QAbstractButton(picker)
        , m_picker(picker)
        , m_theme(theme)
    {
        // The size must match buttonRect(), so that each button sits exactly over its highlight
        // slot.
        setFixedSize(buttonWidth, buttonHeight);
        setCursor(Qt::PointingHandCursor);
        // A click takes the keyboard as on any button, so no ring stays on the other one.
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(
            theme == AppVisualTheme::glassDay ? QStringLiteral("Day") : QStringLiteral("Night"));
        setAccessibleName(toolTip());
        KeyboardFocusRing::track(this);
    }

protected:
    bool event(QEvent* event) override
    {
        // The base class handles the event first, so the picker repaints the ring it draws with
        // the focus state already changed.
        const bool handled = QAbstractButton::event(event);
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            // The ring lies around the button, on the picker's own pixels.
            m_picker->update();
            break;
        default:
            break;
        }
        return handled;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const ThemePalette p = TechTheme::activePalette();
        // Read from the picker at each paint; the selected symbol is drawn in onAccent to stand
        // out on the accent highlight.
        const bool selected = m_picker->selection() == m_theme;
        TechTheme::paintSymbol(painter,
            m_theme == AppVisualTheme::glassDay ? QStringLiteral("sun.max")
                                                : QStringLiteral("moon"),
            QRectF(rect()), 13, selected ? p.onAccent : p.muted, QFont::DemiBold);
    }

private:
    ThemeModePicker* m_picker;
    AppVisualTheme m_theme;
};

ThemeModePicker::ThemeModePicker(Getter selection, Setter setSelection, QWidget* parent)
    : QWidget(parent)
    , m_get(std::move(selection))
    , m_set(std::move(setSelection))
{
    m_day = new ThemeModePickerButton(this, AppVisualTheme::glassDay);
    m_night = new ThemeModePickerButton(this, AppVisualTheme::glassNight);
    m_day->move(buttonRect(0).topLeft().toPoint());
    m_night->move(buttonRect(1).topLeft().toPoint());
    connect(m_day, &QAbstractButton::clicked, this, [this] { choose(AppVisualTheme::glassDay); });
    connect(
        m_night, &QAbstractButton::clicked, this, [this] { choose(AppVisualTheme::glassNight); });

    m_highlight.setDuration(TechTheme::springDurationMs);
    m_highlight.setEasingCurve(TechTheme::springEasing());
    // Start and end both at the current choice, so the highlight rests there without animating.
    m_highlight.setStartValue(qreal(indexOf(m_get())));
    m_highlight.setEndValue(qreal(indexOf(m_get())));
    connect(&m_highlight, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // With padding 4, buttons 34 by 28 and spacing 4, the picker is 80 by 36.
    setFixedSize(sizeHint());
}

QAbstractButton* ThemeModePicker::button(AppVisualTheme theme) const
{
    return theme == AppVisualTheme::glassDay ? m_day : m_night;
}

QSize ThemeModePicker::sizeHint() const
{
    return QSize(padding * 2 + buttonWidth * 2 + spacing, padding * 2 + buttonHeight);
}

void ThemeModePicker::refresh()
{
    const qreal target = indexOf(m_get());
    // Both sides are offset by 1 because qFuzzyCompare cannot compare against zero, which is the
    // day index.
    if (!qFuzzyCompare(1 + target, 1 + highlightIndex())) {
        m_highlight.stop();
        // Starting from the current place lets a second click during the animation turn back
        // smoothly instead of jumping.
        m_highlight.setStartValue(highlightIndex());
        m_highlight.setEndValue(target);
        m_highlight.start();
    }
    update();
    // The buttons repaint too, since their symbol colour depends on the selection.
    m_day->update();
    m_night->update();
}

void ThemeModePicker::choose(AppVisualTheme theme)
{
    // The setter runs first so that refresh() reads the new theme through the getter.
    m_set(theme);
    refresh();
}

QRectF ThemeModePicker::buttonRect(int index) const
{
    return QRectF(padding + index * (buttonWidth + spacing), padding, buttonWidth, buttonHeight);
}

qreal ThemeModePicker::highlightIndex() const
{
    // While running, the animated value; otherwise the end value, which holds the last target.
    if (m_highlight.state() == QAbstractAnimation::Running) {
        return m_highlight.currentValue().toReal();
    }
    return m_highlight.endValue().toReal();
}

void ThemeModePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const AppVisualTheme theme = TechTheme::activeTheme();
    const ThemePalette p = TechTheme::palette(theme);

    QPainterPath frame;
    // Inset by half a pixel so the 0.8-pixel outline stays inside the widget; the frosted tint
    // goes under the surface colour.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(frame, TechTheme::materialTint(theme));
    painter.fillPath(frame, ThemePalette::withOpacity(p.surface, p.surfaceOpacity));
    painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.7), 0.8));
    painter.drawPath(frame);

    const qreal index = highlightIndex();
    // The formula of buttonRect() with a fractional index: at 0.5 the left edge is 4 + 0.5 × 38 =
    // 23, halfway between the day slot at 4 and the night slot at 42.
    const QRectF highlight(
        padding + index * (buttonWidth + spacing), padding, buttonWidth, buttonHeight);
    QPainterPath fill;
    fill.addRoundedRect(highlight, 4, 4);
    painter.fillPath(fill, p.accent);

    // Outside the button, where the accent fill of the selected one cannot hide it.
    for (const QAbstractButton* button : { m_day, m_night }) {
        if (KeyboardFocusRing::shows(button)) {
            KeyboardFocusRing::paint(painter, QRectF(button->geometry()).adjusted(-3, -3, 3, 3), 6);
        }
    }
}
