#pragma once

#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

// The soft shadow of a card, drawn outside the card's own widget. A widget paints only inside
// itself, so a card that fills its widget would have its shadow cut off at the widget's edges
// and show grey square corners where the shadow peeks past the rounded ones. This widget lies
// under the card in the nearest ancestor with room for the whole shadow (never outside the
// content of a scroll area), follows the card's place, size and visibility, takes no input and
// goes with the card.
class TechCardShadow : public QWidget
{
    Q_OBJECT

public:
    // The card's rectangle in the card's own coordinates; the whole widget when not given.
    using CardRect = std::function<QRectF()>;

    static TechCardShadow* cast(
        QWidget* card, bool selected, qreal cornerRadius, CardRect cardRect = {});

    void setSelected(bool selected);
    void setCornerRadius(qreal radius);
    // Takes the card's place again; for a card whose rectangle changes without the widget
    // moving or resizing (a header's pill whose text grew).
    void follow();

    // How far past the card's rectangle the shadow reaches on each side.
    static QMargins reach(bool selected);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TechCardShadow(QWidget* card, bool selected, qreal cornerRadius, CardRect cardRect);

    QRectF cardRectIn(const QWidget* host) const;
    QWidget* hostFor(const QRectF& cardInParent) const;
    void watch(QWidget* widget);

    QPointer<QWidget> m_card;
    bool m_selected;
    qreal m_cornerRadius;
    CardRect m_cardRect;
    QList<QPointer<QWidget>> m_watched;
};
