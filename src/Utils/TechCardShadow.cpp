#include "Utils/TechCardShadow.h"

#include "Utils/TechCard.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TechCardShadow* TechCardShadow::cast(
    QWidget* card, bool selected, qreal cornerRadius, CardRect cardRect)
{
    return new TechCardShadow(card, selected, cornerRadius, std::move(cardRect));
}

TechCardShadow::TechCardShadow(QWidget* card, bool selected, qreal cornerRadius, CardRect cardRect)
    : QWidget(nullptr)
    , m_card(card)
    , m_selected(selected)
    , m_cornerRadius(cornerRadius)
    , m_cardRect(std::move(cardRect))
{
    setObjectName(QStringLiteral("TechCardShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The shadow goes with its card; until the card has a parent it waits, never a window.
    connect(card, &QObject::destroyed, this, [this] { delete this; });
    watch(card);
    follow();
}

QMargins TechCardShadow::reach(bool selected)
{
    // TechCard's shadow: grown by up to 0.6 of its radius on every side, then moved down.
    const int grow = static_cast<int>(std::ceil((selected ? 18 : 10) * 0.6)) + 1;
    const int down = selected ? 8 : 5;
    return QMargins(grow, std::max(1, grow - down), grow, grow + down);
}

void TechCardShadow::setSelected(bool selected)
{
    m_selected = selected;
    follow();
    update();
}

void TechCardShadow::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

QRectF TechCardShadow::cardRectIn(const QWidget* host) const
{
    const QRectF own = m_cardRect ? m_cardRect() : QRectF(m_card->rect());
    return own.translated(m_card->mapTo(host, QPoint(0, 0)));
}

QWidget* TechCardShadow::hostFor(const QRectF& cardInParent) const
{
    QWidget* host = m_card->parentWidget();
    // Room for the sides and the rounded corners of the shadow; the faint fall-off far below
    // the card may be cut where the card sits low in its parent.
    QMargins needed = reach(m_selected);
    needed.setBottom(std::min(needed.bottom(), static_cast<int>(std::ceil(m_cornerRadius)) + 3));
    QRectF shadow = cardInParent.marginsAdded(QMarginsF(needed));
    while (!QRectF(host->rect()).contains(shadow) && !host->isWindow()) {
        QWidget* next = host->parentWidget();
        // A scroll area's content clips what it holds: the shadow stays inside it.
        auto* area = next ? qobject_cast<QAbstractScrollArea*>(next->parentWidget()) : nullptr;
        if (!next || (area && area->viewport() == next)) {
            break;
        }
        shadow.translate(host->pos());
        host = next;
    }
    return host;
}

void TechCardShadow::watch(QWidget* widget)
{
    if (!m_watched.contains(widget)) {
        m_watched.append(widget);
        widget->installEventFilter(this);
    }
}

void TechCardShadow::follow()
{
    if (!m_card || !m_card->parentWidget()) {
        hide();
        return;
    }
    const QRectF inParent
        = (m_cardRect ? m_cardRect() : QRectF(m_card->rect())).translated(m_card->pos());
    QWidget* host = hostFor(inParent);
    if (parentWidget() != host) {
        setParent(host);
    }
    // Every widget between the card and the host moves the card when it moves.
    for (QWidget* each = m_card->parentWidget(); each && each != host;
         each = each->parentWidget()) {
        watch(each);
    }
    // Under everything else the host holds: the shadow falls on the host's own background.
    lower();
    const QRectF card = cardRectIn(host);
    setGeometry(card.marginsAdded(QMarginsF(reach(m_selected))).toAlignedRect());
    setVisible(m_card->isVisibleTo(host) && !card.isEmpty());
    update();
}

bool TechCardShadow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        follow();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == m_card) {
            follow();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TechCardShadow::paintEvent(QPaintEvent*)
{
    if (!m_card || !parentWidget()) {
        return;
    }
    QPainter painter(this);
    const QRectF card = cardRectIn(parentWidget()).translated(-QPointF(pos()));
    TechCard::paintShadow(painter, card, m_selected, m_cornerRadius);
}
