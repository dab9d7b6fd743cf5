#include "Features/Settings/ShortcutRecorderView.h"

#include "Models/KeyCodeTable.h"
#include "Platform/X11Display.h"
#include "Platform/X11Keyboard.h"
#include "Utils/TechCard.h"
#include "Utils/TechTheme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace {

constexpr quint32 escapeKeyCode = 0x35;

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

ShortcutRecorderView::ShortcutRecorderView(std::function<void()> onCancel,
    std::function<void(const AppShortcut&)> onRecord, QWidget* parent)
    : QWidget(parent)
    , m_onCancel(std::move(onCancel))
    , m_onRecord(std::move(onRecord))
{
    setObjectName(QStringLiteral("ShortcutRecorder"));
    setAccessibleName(prompt());
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (xcb_connection_t* connection = X11Display::qtConnection()) {
        m_keyboard = std::make_unique<X11Keyboard>(connection);
    }
}

ShortcutRecorderView::~ShortcutRecorderView() = default;

quint32 ShortcutRecorderView::appModifiers(quint32 xState, quint16 superMask, quint16 altMask)
{
    quint32 flags = 0;
    if (superMask && (xState & superMask)) {
        flags |= AppShortcut::commandModifier;
    }
    if (xState & XCB_MOD_MASK_SHIFT) {
        flags |= AppShortcut::shiftModifier;
    }
    if (altMask && (xState & altMask)) {
        flags |= AppShortcut::optionModifier;
    }
    if (xState & XCB_MOD_MASK_CONTROL) {
        flags |= AppShortcut::controlModifier;
    }
    return flags;
}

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
    if (isModifierOnly(event->key()) || !m_keyboard) {
        return;
    }
    const auto name = m_keyboard->xkbNameForKeycode(xcb_keycode_t(event->nativeScanCode()));
    const KeyCodeEntry* entry = name ? KeyCodeTable::forXkbName(*name) : nullptr;
    if (!entry) {
        return;
    }
    if (entry->keyCode == escapeKeyCode) {
        if (m_onCancel) {
            m_onCancel();
        }
        return;
    }
    const AppShortcut shortcut { entry->keyCode,
        appModifiers(event->nativeModifiers(), m_keyboard->superMask(), m_keyboard->altMask()) };
    if (m_onRecord) {
        m_onRecord(shortcut);
    }
}

void ShortcutRecorderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_keyboard) {
        m_keyboard->reload(); // the keymap may have changed since the last recording
    }
    // On the next turn: the window may only now be getting mapped.
    QPointer<ShortcutRecorderView> self(this);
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
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    TechCard::paint(painter, box, true, 7);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    painter.fillPath(shape, ThemePalette::withOpacity(p.accent, 0.12));
    painter.setFont(TechTheme::monoFont());
    painter.setPen(p.accent);
    painter.drawText(box, Qt::AlignCenter, prompt());
}
