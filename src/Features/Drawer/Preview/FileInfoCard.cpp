#include "Features/Drawer/Preview/FileInfoCard.h"

#include "Utils/TechTheme.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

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

void FileInfoCard::paintEvent(QPaintEvent*)
{
    const ThemePalette p = TechTheme::activePalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int iconSize = 56;
    const QFont nameFont = TechTheme::systemFont(15, QFont::DemiBold);
    const QFont detailFont = TechTheme::systemFont(12);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int detailHeight = QFontMetrics(detailFont).height();
    const QRect lines = rect().adjusted(16, 0, -16, 0);
    const int noteHeight = m_note.isEmpty() ? 0
                                            : 8
            + QFontMetrics(detailFont)
                  .boundingRect(
                      QRect(0, 0, lines.width(), 1000), Qt::AlignHCenter | Qt::TextWordWrap, m_note)
                  .height();
    const int total = iconSize + 12 + nameHeight + 4 + 2 * detailHeight + 2 + noteHeight;
    int y = std::max(8, (height() - total) / 2);
    const QRect iconBox((width() - iconSize) / 2, y, iconSize, iconSize);
    if (!m_icon.isNull()) {
        m_icon.paint(&painter, iconBox);
    } else {
        QPainterPath tile;
        tile.addRoundedRect(QRectF(iconBox), 12, 12);
        painter.fillPath(tile, ThemePalette::withOpacity(p.surface, 0.8));
        TechTheme::paintSymbol(
            painter, QStringLiteral("doc.text"), QRectF(iconBox), 28, p.accent, QFont::Medium);
    }
    y += iconSize + 12;
    painter.setFont(nameFont);
    painter.setPen(p.text);
    painter.drawText(QRect(lines.left(), y, lines.width(), nameHeight), Qt::AlignHCenter,
        QFontMetrics(nameFont).elidedText(m_facts.name, Qt::ElideMiddle, lines.width()));
    y += nameHeight + 4;
    painter.setFont(detailFont);
    painter.setPen(p.muted);
    painter.drawText(
        QRect(lines.left(), y, lines.width(), detailHeight), Qt::AlignHCenter, detailLine());
    y += detailHeight + 2;
    painter.drawText(
        QRect(lines.left(), y, lines.width(), detailHeight), Qt::AlignHCenter, modifiedLine());
    if (!m_note.isEmpty()) {
        y += detailHeight + 8;
        painter.setPen(p.text);
        painter.drawText(QRect(lines.left(), y, lines.width(), noteHeight - 8),
            Qt::AlignHCenter | Qt::TextWordWrap, m_note);
    }
}
