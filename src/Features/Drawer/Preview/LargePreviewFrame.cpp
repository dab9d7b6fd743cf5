/*
 * Lays out a header row, with the title label stretching and the fact label at its natural width,
 * above body, which is reparented into the frame and given the rest of the column. Painting
 * recolours both labels from the active theme palette when they differ from it. It then draws a
 * translucent rounded panel just around body's geometry, so the frame paints body's backdrop, not
 * body.
 */
#include "Features/Drawer/Preview/LargePreviewFrame.h"

#include "Utils/TechTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

LargePreviewFrame::LargePreviewFrame(
    const QString& title, const QString& trailing, QWidget* body, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_trailing(trailing)
    , m_body(body)
{
    setMinimumSize(420, 320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("PreviewWindowTitle"));
    m_titleLabel->setFont(TechTheme::systemFont(14, QFont::Bold));
    m_titleLabel->setTextFormat(Qt::PlainText);
    // Ignored width lets a long title be cut short instead of pushing the window wider.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_trailingLabel = new QLabel(trailing, this);
    m_trailingLabel->setObjectName(QStringLiteral("PreviewWindowFact"));
    m_trailingLabel->setFont(TechTheme::monoFont());
    m_trailingLabel->setTextFormat(Qt::PlainText);
    header->addWidget(m_titleLabel, 1);
    header->addWidget(m_trailingLabel);
    column->addLayout(header);
    body->setParent(this);
    column->addWidget(body, 1);
}

void LargePreviewFrame::paintEvent(QPaintEvent*)
{
    const ThemePalette p = TechTheme::activePalette();
    for (auto [label, colour] :
        { std::pair { m_titleLabel, p.text }, { m_trailingLabel, p.muted } }) {
        // Compared first so that an unchanged theme sets no palette on the labels at each paint.
        if (label->palette().color(QPalette::WindowText) != colour) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel out on every side, so the inner edge of the 1-pixel outline meets body's edge.
    shape.addRoundedRect(QRectF(m_body->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), 10, 10);
    painter.fillPath(shape, ThemePalette::withOpacity(p.surface, 0.34));
    painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.75), 1));
    painter.drawPath(shape);
}
