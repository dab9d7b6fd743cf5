/*
 * Gives a whole-number setting an up/down pair of auto-repeating arrow buttons plus a wheel
 * handler, and all three feed stepBy. The stepper stores no value of its own: stepBy reads the
 * current one through the caller's callback, then emits the clamped neighbour as valueChosen. The
 * displayed value changes only if whoever handles the signal stores the new value.
 */
#include "Features/Settings/SettingsStepper.h"

#include "Utils/TechTheme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// One half of the pair: a chevron on the elevated fill.
class StepperArrow : public QAbstractButton
{
public:
    StepperArrow(const QString& symbol, const QString& name, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setFixedSize(22, 14);
        setFocusPolicy(Qt::StrongFocus);
        // Holding an arrow keeps firing clicked, so each repeat is one more step.
        setAutoRepeat(true);
        setAccessibleName(name);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const ThemePalette p = TechTheme::activePalette();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        // The fill dims while the arrow is held down.
        painter.fillPath(shape, ThemePalette::withOpacity(p.elevated, isDown() ? 0.6 : 0.9));
        painter.setPen(QPen(hasFocus() ? p.accent : ThemePalette::withOpacity(p.line, 0.7), 0.8));
        painter.drawPath(shape);
        TechTheme::paintSymbol(painter, m_symbol, QRectF(rect()), 9, p.accent, QFont::Bold);
    }

private:
    QString m_symbol;
};

} // namespace

SettingsStepper::SettingsStepper(
    int minimum, int maximum, int step, std::function<int()> value, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_value(std::move(value))
    , m_up(new StepperArrow(QStringLiteral("chevron.up"), QStringLiteral("Increase"), this))
    , m_down(new StepperArrow(QStringLiteral("chevron.down"), QStringLiteral("Decrease"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_up, &QAbstractButton::clicked, this, [this] { stepBy(+1); });
    connect(m_down, &QAbstractButton::clicked, this, [this] { stepBy(-1); });
}

void SettingsStepper::stepBy(int direction)
{
    // From a stored value outside the range the first press lands inside it.
    const qint64 next = qint64(m_value()) + qint64(direction) * m_step;
    // The sum is done in 64 bits so that a value near the int limits cannot overflow before it is
    // clamped. Example: value 95, step 10, maximum 100 gives 105, which is clamped to 100.
    Q_EMIT valueChosen(int(std::clamp<qint64>(next, m_minimum, m_maximum)));
}

void SettingsStepper::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 in angleDelta for one standard wheel notch.
    constexpr int notch = 120;
    // Fine-grained wheels send small deltas that add up. Example: three events of 40 make one step
    // on the third event and leave 0.
    m_wheelRest += event->angleDelta().y();
    while (m_wheelRest >= notch) {
        m_wheelRest -= notch;
        stepBy(+1);
    }
    // The remainder keeps its sign, so turning back first cancels what was already gathered before
    // any downward step.
    while (m_wheelRest <= -notch) {
        m_wheelRest += notch;
        stepBy(-1);
    }
    // Accepting the event stops the wheel from also reaching a parent, such as a scrolling page.
    event->accept();
}
