/*
 * Paints the header's title, the subline and the LIVE/PAUSED capsule around a single child widget,
 * the gear button. resizeEvent pins the gear to the right edge. pillRect then places the capsule
 * just left of the gear's geometry, and all text stops 8 pixels before the capsule, so painting
 * depends on the gear having been placed first. The setters only store their value and repaint.
 */
#include "Features/Drawer/DrawerHeaderBar.h"

#include "Features/Drawer/DrawerSymbolButton.h"
#include "Utils/TechTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int titleSize = 20;
constexpr int sublineSize = 12;
constexpr int gearSize = 16;
constexpr int gearMargin = 8;

QFont titleFont()
{
    QFont font = TechTheme::roundedFont(titleSize, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

QFont sublineFont()
{
    return TechTheme::systemFont(sublineSize, QFont::Medium);
}

QFont pillFont()
{
    return TechTheme::systemFont(11, QFont::Bold);
}

} // namespace

DrawerHeaderBar::DrawerHeaderBar(QWidget* parent)
    : QWidget(parent)
    , m_settings(new DrawerSymbolButton(
          QStringLiteral("gearshape"), gearSize, [] { return TechTheme::activePalette().muted; },
          this))
{
    setObjectName(QStringLiteral("DrawerHeader"));
    m_settings->setObjectName(QStringLiteral("OpenSettingsButton"));
    m_settings->setToolTip(QStringLiteral("Open Settings"));
    connect(m_settings, &QAbstractButton::clicked, this, &DrawerHeaderBar::settingsRequested);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DrawerHeaderBar::setClipCount(int count)
{
    m_clipCount = count;
    update();
}

void DrawerHeaderBar::setPaused(bool paused)
{
    m_paused = paused;
    update();
}

QString DrawerHeaderBar::subtitleText() const
{
    // For example, 12 gives "12 clips".
    return QString::number(m_clipCount) + QStringLiteral(" clips");
}

QString DrawerHeaderBar::statusText() const
{
    return m_paused ? QStringLiteral("PAUSED") : QStringLiteral("LIVE");
}

QSize DrawerHeaderBar::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF subline(sublineFont());
    // Two rows, the title and the subline, 6 pixels apart, matching the y that paintEvent uses for
    // the subline.
    return QSize(360, static_cast<int>(std::ceil(title.height() + 6 + subline.height())));
}

QSize DrawerHeaderBar::minimumSizeHint() const
{
    return QSize(200, sizeHint().height());
}

QRectF DrawerHeaderBar::pillRect() const
{
    const QFontMetricsF metrics(pillFont());
    // 12 pixels of padding, the 8-pixel dot, a 6-pixel gap, the text and 12 more pixels of
    // padding, matching the offsets that paintEvent draws with.
    const qreal width = 12 + 8 + 6 + metrics.horizontalAdvance(statusText()) + 12;
    const qreal height = 8 + std::max<qreal>(8, metrics.height()) + 8;
    // Relies on the gear's geometry from resizeEvent; before the first resize, the capsule is
    // placed against whatever geometry the gear has.
    const qreal right = m_settings->geometry().left() - gearMargin;
    // Centred vertically in the header.
    return QRectF(right - width, (this->height() - height) / 2, width, height);
}

void DrawerHeaderBar::resizeEvent(QResizeEvent*)
{
    const QSize gear = m_settings->sizeHint();
    // The gear sits against the right edge and is centred vertically, at its own preferred size.
    m_settings->setGeometry(
        width() - gear.width(), (height() - gear.height()) / 2, gear.width(), gear.height());
}

void DrawerHeaderBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    const QRectF pill = pillRect();
    // The title and the subline must end 8 pixels before the capsule.
    const qreal textRight = pill.left() - 8;

    const QFont title = titleFont();
    const QFontMetricsF titleMetrics(title);
    painter.setFont(title);
    painter.setPen(p.text);
    painter.drawText(QRectF(0, 0, textRight, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("BREVANTA"));

    // "<n> clips • Local only • Private by design" and the shield, 6 pixels apart; parts that
    // no longer fit are left out from the end rather than overlapping the pill.
    const QFont subline = sublineFont();
    const QFontMetricsF sublineMetrics(subline);
    const qreal y = titleMetrics.height() + 6;
    const QRectF line(0, y, textRight, sublineMetrics.height());
    const QStringList parts { subtitleText(), QStringLiteral("•"), QStringLiteral("Local only"),
        QStringLiteral("•"), QStringLiteral("Private by design") };
    painter.setFont(subline);
    painter.setPen(p.muted);
    qreal x = 0;
    bool fits = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        qreal w = sublineMetrics.horizontalAdvance(part);
        // A bullet only stands where the part after it fits too.
        if (part == QStringLiteral("•") && i + 1 < parts.size()) {
            w += 6 + sublineMetrics.horizontalAdvance(parts.at(i + 1));
        }
        // The first part that does not fit ends the row, so every later part is dropped as well.
        if (x + w > line.right()) {
            fits = false;
            break;
        }
        // The width goes back to the part's own width, so after the check x advances only past the
        // bullet itself.
        w = sublineMetrics.horizontalAdvance(part);
        painter.drawText(
            QRectF(x, line.top(), w + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
        x += w + 6;
    }
    // The shield is drawn only when every part fitted and there are still sublineSize pixels of
    // room after the last gap.
    if (fits && x + sublineSize <= line.right()) {
        TechTheme::paintSymbol(painter, QStringLiteral("checkmark.shield"),
            QRectF(x, line.top(), sublineSize, line.height()), sublineSize, p.muted);
    }

    const QColor status = m_paused ? p.warning : p.success;
    QPainterPath capsule;
    capsule.addRoundedRect(
        pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
    // The outline is the status colour at 30% opacity; the dot and the text use it at full
    // strength.
    painter.setPen(QPen(ThemePalette::withOpacity(status, 0.3), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsule);
    painter.setPen(Qt::NoPen);
    painter.setBrush(status);
    painter.drawEllipse(QRectF(pill.left() + 12, pill.center().y() - 4, 8, 8));
    painter.setFont(pillFont());
    painter.setPen(status);
    // The text starts after the padding, the dot and the gap, and takes 26 = 12 + 8 + 6 pixels off
    // the width.
    painter.drawText(QRectF(pill.left() + 12 + 8 + 6, pill.top(), pill.width() - 26, pill.height()),
        Qt::AlignLeft | Qt::AlignVCenter, statusText());
}
