/*
 * Turns one key press into an AppShortcut. event() claims every ShortcutOverride and sends each
 * key press straight to keyPressEvent. keyPressEvent ignores lone modifiers and looks up the
 * native scan code in the PhysicalKeyboard table. It then calls onCancel for the escape code, or
 * onRecord with the entry's key code and the converted native modifiers. Every showEvent reloads
 * the keyboard and takes focus on the next event-loop turn. Painting and the shadow share
 * cardRect, so both outline the same rounded card.
 */
#include "Features/Settings/ShortcutRecorderView.h"

#include "Models/KeyCodeTable.h"
#include "Platform/PhysicalKeyboard.h"
#include "Utils/TechCard.h"
#include "Utils/TechCardShadow.h"
#include "Utils/TechTheme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace {

// Compared with the looked-up entry's keyCode rather than Qt's key, so cancelling depends on the
// physical key found in the table.
constexpr quint32 escapeKeyCode = 0x35;

// Keys that only change state, lock keys included. Pressed alone they record nothing, and the
// recorder keeps waiting for a real key with them held.
bool isModifierOnly(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

ShortcutRecorderView::ShortcutRecorderView(PhysicalKeyboard& keyboard,
    std::function<void()> onCancel, std::function<void(const AppShortcut&)> onRecord,
    QWidget* parent)
    : QWidget(parent)
    , m_keyboard(keyboard)
    , m_onCancel(std::move(onCancel))
    , m_onRecord(std::move(onRecord))
{
    setObjectName(QStringLiteral("ShortcutRecorder"));
    setAccessibleName(prompt());
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The shadow asks for cardRect through the callback, so it follows the card after each resize.
    TechCardShadow::cast(this, true, cornerRadius, [this] { return cardRect(); });
}

QRectF ShortcutRecorderView::cardRect() const
{
    // Insets one pixel on every side. A 200×44 widget gives a card at (1,1), 198×42.
    return QRectF(rect()).adjusted(1, 1, -1, -1);
}

ShortcutRecorderView::~ShortcutRecorderView() = default;

bool ShortcutRecorderView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Every combination is the recorder's, none the window's shortcuts'.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Straight to the recorder, before Tab and Backtab could move the focus.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void ShortcutRecorderView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    // The press is already accepted, so a lone modifier is swallowed without reaching the window.
    if (isModifierOnly(event->key())) {
        return;
    }
    // Looked up by native scan code, not by Qt's layout-dependent key. A scan code the table lacks
    // is dropped silently.
    const KeyCodeEntry* entry = m_keyboard.key(event->nativeScanCode());
    if (!entry) {
        return;
    }
    // Checked before modifiers are read, so Escape cancels even with modifiers held and can never
    // be recorded.
    if (entry->keyCode == escapeKeyCode) {
        if (m_onCancel) {
            m_onCancel();
        }
        return;
    }
    const AppShortcut shortcut { entry->keyCode,
        m_keyboard.modifierFlags(event->nativeModifiers()) };
    // Either callback may be empty; the press is then consumed with no effect.
    if (m_onRecord) {
        m_onRecord(shortcut);
    }
}

void ShortcutRecorderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reloaded on each show, before any press of this showing is looked up.
    m_keyboard.reload();
    // On the next turn: the window may only now be getting mapped.
    QPointer<ShortcutRecorderView> self(this);
    // Runs once control returns to the event loop. The visibility check skips taking focus if the
    // view was hidden again before then.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) {
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

void ShortcutRecorderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    const QRectF box = cardRect();
    TechCard::paint(painter, box, true, cornerRadius);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    // A 12% accent tint over the same rounded shape marks the card as selected, under the prompt
    // text.
    painter.fillPath(shape, ThemePalette::withOpacity(p.accent, 0.12));
    painter.setFont(TechTheme::monoFont());
    painter.setPen(p.accent);
    painter.drawText(box, Qt::AlignCenter, prompt());
}
