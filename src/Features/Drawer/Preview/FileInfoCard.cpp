#include "Features/Drawer/Preview/FileInfoCard.h"

#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/PreviewBadge.h"
#include "Utils/TechTheme.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

FileInfoCard::FileInfoCard(Facts facts, QWidget* parent)
    : QWidget(parent)
    , m_facts(std::move(facts))
{
    setObjectName(QStringLiteral("FileInfoCard"));
    m_icon = QIcon::fromTheme(m_facts.iconName, QIcon::fromTheme(m_facts.genericIconName));
}

QString FileInfoCard::detailLine() const
{
    return QLocale().formattedDataSize(m_facts.size) + QStringLiteral(" \u00B7 ")
        + m_facts.typeName;
}

QString FileInfoCard::modifiedLine() const
{
    return QStringLiteral("Modified ") + QLocale().toString(m_facts.modified, QLocale::ShortFormat);
}

void FileInfoCard::setNote(const QString& note)
{
    m_note = note;
    update();
}

namespace {

// The bottom-right corner where a clickable preview puts its "open larger" badge: text keeps
// clear of it, on both sides so that centred lines stay centred.
constexpr int cornerReserve = PreviewBadge::size + ClickableFilePreview::badgeMargin + 6;
constexpr int sideMargin = 16;

} // namespace

void FileInfoCard::layOutNote(QTextLayout& layout, int width)
{
    // A reason can hold a long path or an error text without spaces: it breaks between words
    // where it can and anywhere where it must, so it is never cut at the card's edge.
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

void FileInfoCard::paintEvent(QPaintEvent*)
{
    const ThemePalette p = TechTheme::activePalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = TechTheme::systemFont(15, QFont::DemiBold);
    const QFont detailFont = TechTheme::systemFont(12);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int detailHeight = QFontMetrics(detailFont).height();
    const QRect lines = rect().adjusted(sideMargin, 0, -sideMargin, 0);
    const QRect clearOfCorner = rect().adjusted(cornerReserve, 0, -cornerReserve, 0);
    // The reason is the last line, the one that reaches down to the corner: it wraps between
    // the corner's columns and is shown whole.
    QTextLayout noteLayout(m_note, detailFont);
    layOutNote(noteLayout, clearOfCorner.width());
    const int note = static_cast<int>(std::ceil(noteLayout.boundingRect().height()));
    const int noteBlock = m_note.isEmpty() ? 0 : 8 + note;
    const int texts = nameHeight + 4 + 2 * detailHeight + 2 + noteBlock;
    // The icon gives way first when the card is too short for everything.
    const int iconSize = std::clamp(height() - 16 - 12 - texts, 0, 56);
    const int total = (iconSize > 0 ? iconSize + 12 : 0) + texts;
    int y = std::max(8, (height() - total) / 2);
    // A line that comes down into the corner's height keeps clear of it too.
    const auto lineBox = [&](int top, int lineHeight) {
        const bool inCorner = top + lineHeight > height() - cornerReserve;
        const QRect across = inCorner ? clearOfCorner : lines;
        return QRect(across.left(), top, across.width(), lineHeight);
    };
    if (iconSize > 0) {
        const QRect iconBox((width() - iconSize) / 2, y, iconSize, iconSize);
        if (!m_icon.isNull()) {
            m_icon.paint(&painter, iconBox);
        } else {
            QPainterPath tile;
            tile.addRoundedRect(QRectF(iconBox), 12, 12);
            painter.fillPath(tile, ThemePalette::withOpacity(p.surface, 0.8));
            TechTheme::paintSymbol(painter, QStringLiteral("doc.text"), QRectF(iconBox),
                iconSize / 2, p.accent, QFont::Medium);
        }
        y += iconSize + 12;
    }
    painter.setFont(nameFont);
    painter.setPen(p.text);
    QRect box = lineBox(y, nameHeight);
    painter.drawText(box, Qt::AlignHCenter,
        QFontMetrics(nameFont).elidedText(m_facts.name, Qt::ElideMiddle, box.width()));
    y += nameHeight + 4;
    painter.setFont(detailFont);
    painter.setPen(p.muted);
    const QFontMetrics detailMetrics(detailFont);
    for (const QString& line : { detailLine(), modifiedLine() }) {
        box = lineBox(y, detailHeight);
        painter.drawText(
            box, Qt::AlignHCenter, detailMetrics.elidedText(line, Qt::ElideRight, box.width()));
        y += detailHeight + 2;
    }
    if (!m_note.isEmpty()) {
        y += 6;
        painter.setPen(p.text);
        noteLayout.draw(&painter, QPointF(clearOfCorner.left(), y));
    }
}
