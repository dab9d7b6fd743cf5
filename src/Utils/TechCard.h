#pragma once

#include <QPointer>
#include <QWidget>

class QPainter;
class TechCardShadow;

// The card decoration of rows, panels and fields: a frosted fill, the surface (or, selected,
// the elevated colour), an outline and a soft black shadow. Colours come from the active theme
// at every paint. As a widget it paints itself as a card behind its children and casts its
// shadow through a TechCardShadow beside it.
class TechCard : public QWidget
{
    Q_OBJECT

public:
    explicit TechCard(bool selected = false, qreal cornerRadius = 10, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    // Paints the card for rect: fill and outline. The shadow is apart, since it reaches outside
    // rect (TechCardShadow::reach): a widget that is a card casts it with a TechCardShadow.
    static void paint(QPainter& painter, const QRectF& rect, bool selected, qreal cornerRadius);
    static void paintShadow(
        QPainter& painter, const QRectF& rect, bool selected, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
    qreal m_cornerRadius;
    QPointer<TechCardShadow> m_shadow;
};
