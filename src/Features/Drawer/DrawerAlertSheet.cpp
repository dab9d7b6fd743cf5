/*
 * A dimmed overlay that covers its parent and shows a card with a title, a plain-text message and
 * a row of right-aligned buttons. Each button reports its index through choose, which hides the
 * sheet, emits chosen once and schedules its deletion. Escape, Return and Enter choose the cancel
 * button's index. The caller must call open to size, show and focus the sheet. While the sheet is
 * visible, an event filter on the parent re-runs open on each parent resize, so the card stays
 * fitted.
 */
#include "Features/Drawer/DrawerAlertSheet.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechCard.h"
#include "Utils/TechCardShadow.h"
#include "Utils/TechPrimaryButtonStyle.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The card keeps 16 pixels from the sheet's sides and is never wider than 340.
constexpr int cardMargin = 16;
constexpr int cardPadding = 18;
constexpr int cardMaximumWidth = 340;
constexpr qreal cardRadius = 12;

// The card behind the sheet's texts and buttons.
class SheetCard : public QWidget
{
public:
    explicit SheetCard(QWidget* parent)
        : QWidget(parent)
    {
        TechCardShadow::cast(this, true, cardRadius);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Opaque first: the card must read on the dimmed drawer whatever the material does.
        QPainterPath shape;
        // Inset by half a pixel so the antialiased edge stays inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(shape, TechTheme::activePalette().background);
        TechCard::paint(painter, QRectF(rect()), true, cardRadius);
    }
};

} // namespace

DrawerAlertSheet::DrawerAlertSheet(
    const QString& title, const QString& message, const QList<Button>& buttons, QWidget* parent)
    : QWidget(parent)
{
    // Not deleted on close; the sheet is deleted only through deleteLater in choose.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);

    m_card = new SheetCard(this);
    m_card->setObjectName(QStringLiteral("AlertCard"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding - 2);
    column->setSpacing(8);

    m_title = new QLabel(title, m_card);
    m_title->setObjectName(QStringLiteral("AlertTitle"));
    m_title->setFont(TechTheme::systemFont(15, QFont::Bold));
    m_title->setWordWrap(true);
    m_message = new QLabel(message, m_card);
    m_message->setObjectName(QStringLiteral("AlertMessage"));
    m_message->setFont(TechTheme::systemFont(12, QFont::Medium));
    m_message->setWordWrap(true);
    // Both labels show plain text, so markup-like characters in a title or message appear as
    // typed.
    m_message->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The stretch pushes the buttons to the right edge of the card.
    row->addStretch(1);
    for (int i = 0; i < buttons.size(); ++i) {
        const Button& spec = buttons.at(i);
        auto* button = new QPushButton(spec.text, m_card);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        // A normal button gets the primary style. Every other role gets the secondary style, with
        // a warning tone for a destructive button and an empty tone otherwise.
        if (spec.role == Role::normal) {
            TechPrimaryButtonStyle::apply(button);
        } else {
            TechSecondaryButtonStyle::apply(button);
            button->setProperty(
                "techTone", spec.role == Role::destructive ? QStringLiteral("warning") : QString());
        }
        // With several cancel buttons, the last one is the one keys choose.
        if (spec.role == Role::cancel) {
            m_cancelIndex = i;
        }
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        row->addWidget(button);
        m_buttons << button;
    }
    column->addLayout(row);
    applyTheme();
    // parent is dereferenced here, so the sheet needs a non-null parent.
    parent->installEventFilter(this);
}

QString DrawerAlertSheet::title() const
{
    return m_title->text();
}

QString DrawerAlertSheet::message() const
{
    return m_message->text();
}

QPushButton* DrawerAlertSheet::button(const QString& text) const
{
    // The first button whose text matches, or nullptr when none does.
    for (QPushButton* button : m_buttons) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

void DrawerAlertSheet::setMessageSelectable(bool selectable)
{
    m_message->setTextInteractionFlags(
        selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void DrawerAlertSheet::applyTheme()
{
    const ThemePalette p = TechTheme::activePalette();
    for (auto [label, colour] :
        { std::pair { m_title, p.text }, std::pair { m_message, p.muted } }) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

void DrawerAlertSheet::open()
{
    // The sheet takes the parent's whole rectangle.
    setGeometry(parentWidget()->rect());
    // A 300-pixel-wide sheet gives min(340, 268) = 268; at 400 pixels the card is 340 wide and
    // sits at x = 30.
    const int width = std::min(cardMaximumWidth, std::max(0, this->width() - 2 * cardMargin));
    m_card->setFixedWidth(width);
    m_card->adjustSize();
    // The card sits a third of the way down the spare height: a 600-pixel sheet and a 180-pixel
    // card give y = 140.
    m_card->move((this->width() - width) / 2, (height() - m_card->height()) / 3);
    show();
    raise();
    // Focus starts on the cancel button, else on the last button, else on the sheet itself.
    QPushButton* initial = m_cancelIndex >= 0 ? m_buttons.at(m_cancelIndex)
                                              : (m_buttons.isEmpty() ? nullptr : m_buttons.last());
    if (initial) {
        // The keys answer an alert (Return, Escape, Tab): its ring shows where they go from the
        // start, however the alert was opened.
        KeyboardFocusRing::giveFocus(initial, true);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

void DrawerAlertSheet::choose(int index)
{
    // Only the first choice counts, whether it comes from a click or a key.
    if (m_done) {
        return;
    }
    m_done = true;
    hide();
    // Emitted after hiding; the deletion is deferred, so the sheet still exists while the slots
    // run.
    Q_EMIT chosen(index);
    deleteLater();
}

void DrawerAlertSheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // Return and Enter answer as Escape does: they give the cancel index, not the focused
        // button.
        choose(m_cancelIndex);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool DrawerAlertSheet::eventFilter(QObject* watched, QEvent* event)
{
    // A parent resize while the sheet is visible re-runs open, which lays the card out and gives
    // focus again.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        open();
    }
    // The filter only observes; it never stops an event.
    return QWidget::eventFilter(watched, event);
}

void DrawerAlertSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ThemePalette p = TechTheme::activePalette();
    // backgroundSecondary at 62% opacity dims everything behind the card.
    painter.fillRect(rect(), ThemePalette::withOpacity(p.backgroundSecondary, 0.62));
}
