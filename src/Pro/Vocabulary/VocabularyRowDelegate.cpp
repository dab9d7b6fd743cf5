/*
 * Paints each vocabulary row as a rounded card and turns left clicks on its trash icon into
 * deleteRequested(row). paint and editorEvent both place the trash button through
 * deleteButtonRect, so the drawn icon and the hit area always match. The row height is fixed by
 * sizeHint, and the width comes from the view.
 */
#include "Pro/Vocabulary/VocabularyRowDelegate.h"

#include "Pro/Vocabulary/VocabularyListModel.h"
#include "Utils/TechCapsule.h"
#include "Utils/TechTheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Inner margin of the card; used by both deleteButtonRect and paint.
constexpr int padding = 12;

QFont sourceFont()
{
    return TechTheme::systemFont(14, QFont::DemiBold);
}

// A tag: mono accent text on an elevated capsule; returns its width.
qreal paintTag(
    QPainter& painter, const QPointF& topLeft, const QString& text, const ThemePalette& p)
{
    const QFontMetricsF metrics(TechTheme::monoFont());
    const QRectF box(topLeft, QSizeF(metrics.horizontalAdvance(text) + 16, metrics.height() + 10));
    TechCapsule::paint(painter, box, p.elevated, text, TechTheme::monoFont(), p.accent);
    return box.width();
}

} // namespace

QRect VocabularyRowDelegate::deleteButtonRect(const QRect& row)
{
    // The bottom `spacing` pixels of a row are the gap between cards, not part of the card.
    const QRect card = row.adjusted(0, 0, 0, -spacing);
    // For a row QRect(0, 0, 400, 104): the card is (0, 0, 400, 96) with right() = 399, so the
    // button is at x = 399 - 12 - 22 = 365, y = 0 + 12 - 3 = 9, and is 24 × 24.
    return QRect(card.right() - padding - 22, card.top() + padding - 3, 24, 24);
}

QSize VocabularyRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: a list of rows lays each one out as wide as its viewport, so a row
    // follows the viewport when a scroll bar comes or goes instead of keeping the width of the
    // first layout (and pushing its trash button out of view).
    return QSize(0, rowHeight + spacing);
}

void VocabularyRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemePalette p = TechTheme::activePalette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The 0.35 px inset keeps the 0.7 px outline stroke inside the card's pixels.
    const QRectF card
        = QRectF(option.rect.adjusted(0, 0, 0, -spacing)).adjusted(0.35, 0.35, -0.35, -0.35);
    QPainterPath shape;
    shape.addRoundedRect(card, 7, 7);
    painter->fillPath(shape, ThemePalette::withOpacity(p.background, 0.28));
    painter->setPen(QPen(ThemePalette::withOpacity(p.line, 0.5), 0.7));
    painter->drawPath(shape);

    // 30 px is kept free on the right so the text never runs under the trash button.
    const QRectF content = card.adjusted(padding, padding, -padding - 30, -padding);
    const QFontMetricsF sourceMetrics(sourceFont());
    const QFontMetricsF monoMetrics(TechTheme::monoFont());
    painter->setFont(sourceFont());
    painter->setPen(p.text);
    const QString source = index.data(VocabularyListModel::SourceTextRole).toString();
    // simplified() folds line breaks and runs of white space into single spaces, so multi-line
    // text fits on one elided line.
    painter->drawText(
        QRectF(content.left(), content.top(), content.width(), sourceMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        sourceMetrics.elidedText(source.simplified(), Qt::ElideRight, content.width()));
    // The normalized line starts 4 px below the source line.
    const qreal normalizedTop = content.top() + sourceMetrics.height() + 4;
    painter->setFont(TechTheme::monoFont());
    painter->setPen(p.muted);
    painter->drawText(QRectF(content.left(), normalizedTop, content.width(), monoMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        monoMetrics.elidedText(index.data(VocabularyListModel::NormalizedTextRole).toString(),
            Qt::ElideRight, content.width()));

    // The tag row sits 8 px below the normalized line.
    QPointF tag(content.left(), normalizedTop + monoMetrics.height() + 8);
    const QString app = index.data(VocabularyListModel::SourceAppRole).toString();
    if (!app.isEmpty()) {
        // The app tag is drawn only when there is an app name; the date tag then moves right by
        // its width plus an 8 px gap.
        tag.rx() += paintTag(*painter, tag, app, p) + 8;
    }
    paintTag(*painter, tag, index.data(VocabularyListModel::DateRole).toString(), p);

    TechTheme::paintSymbol(
        *painter, QStringLiteral("trash"), QRectF(deleteButtonRect(option.rect)), 15, p.warning);
    painter->restore();
}

bool VocabularyRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Only the release of a left click inside the button counts; returning true consumes it, and
    // every other event goes to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton
            && deleteButtonRect(option.rect).contains(mouse->position().toPoint())) {
            // Only the row number is sent; the receiver maps it to an item.
            Q_EMIT deleteRequested(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
