#include "Features/Drawer/ClipRow.h"

#include "Utils/TechTheme.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {

constexpr qreal indexWidth = 18;
constexpr qreal dotSize = 5;
constexpr qreal groupSpacing = 8;
constexpr qreal spacing = 10;
constexpr qreal timeMinimumWidth = 42;
constexpr qreal ellipsisWidth = 18;
constexpr qreal narrowTextWidth = 100;

QString capitalisedWords(const QString& text)
{
    const QLocale locale;
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (!word.isEmpty()) {
            word = locale.toUpper(word.left(1)) + locale.toLower(word.mid(1));
        }
    }
    return words.join(QLatin1Char(' '));
}

QFont indexFont()
{
    return TechTheme::monospacedFont(12, QFont::Medium);
}
QFont titleFont()
{
    return TechTheme::systemFont(13, QFont::Bold);
}
QFont subtitleFont()
{
    return TechTheme::systemFont(10, QFont::Medium);
}
QFont timeFont()
{
    return TechTheme::monospacedFont(11, QFont::Medium);
}

} // namespace

QString ClipRow::subtitle(const ClipItem& clip)
{
    QStringList parts;
    const QString kind = capitalisedWords(clip.kindDisplayName()).trimmed();
    if (!kind.isEmpty()) {
        parts << kind;
    }
    if (clip.sourceApp) {
        const QString source = clip.sourceApp->trimmed();
        if (!source.isEmpty()) {
            parts << source;
        }
    }
    return parts.join(QStringLiteral(" • "));
}

QString ClipRow::systemImage(const ClipItem& clip)
{
    switch (clip.type) {
    case ClipType::text:
        return QStringLiteral("text.alignleft");
    case ClipType::rtf:
    case ClipType::html:
        return QStringLiteral("text.viewfinder");
    case ClipType::document:
        return QStringLiteral("doc.text");
    case ClipType::media:
        break;
    }
    return clip.isVideoFile() ? QStringLiteral("play.rectangle") : QStringLiteral("photo");
}

QString ClipRow::timeText(const QDateTime& createdAt, const QLocale& locale)
{
    // Hours and minutes only: some locales' short form carries seconds, which go with the
    // separator in front of them.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z']*s+"));
    format.remove(seconds);
    return locale.toString(createdAt.toLocalTime().time(), format);
}

std::optional<QString> ClipRow::thumbnailPath(const ClipItem& clip)
{
    if (clip.type == ClipType::media && clip.payloadPath && !clip.payloadPath->isEmpty()) {
        return *clip.payloadPath;
    }
    if (clip.isImageFile()) {
        if (const auto url = clip.documentURL()) {
            return url->toLocalFile();
        }
    }
    return std::nullopt;
}

ClipRow::Texts ClipRow::texts(const ClipItem& clip, const QLocale& locale)
{
    // The title is one line: line breaks and tabs of a text clip show as spaces.
    QString title = clip.title();
    for (QChar& c : title) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return Texts { title, subtitle(clip), timeText(clip.createdAtDateTime(), locale),
        systemImage(clip) };
}

void ClipRow::paint(QPainter& painter, const QRectF& rect, const Texts& texts, int index,
    bool isSelected, const QImage& thumbnail, bool loading)
{
    const ThemePalette p = TechTheme::activePalette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (isSelected) {
        QPainterPath shape;
        shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        TechTheme::paintSoftShadow(
            painter, shape, ThemePalette::withOpacity(p.line, 0.5), 4, QPointF(0, 2));
        painter.fillPath(shape, p.surface);
        painter.setPen(QPen(p.line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }

    const QRectF content = rect.adjusted(insetX, insetY, -insetX, -insetY);
    qreal x = content.left();
    const qreal midY = content.center().y();

    // Longer numbers are not cut: they grow to the left into the inset.
    painter.setFont(indexFont());
    painter.setPen(p.muted);
    painter.drawText(QRectF(x, content.top(), indexWidth, content.height()),
        Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, QString::number(index));
    x += indexWidth + groupSpacing;
    if (isSelected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.success);
        painter.drawEllipse(QRectF(x, midY - dotSize / 2, dotSize, dotSize));
    }
    x += dotSize + spacing;

    const QRectF thumb(x, midY - thumbnailHeight / 2.0, thumbnailWidth, thumbnailHeight);
    QPainterPath thumbShape;
    thumbShape.addRoundedRect(thumb, 6, 6);
    painter.fillPath(thumbShape, ThemePalette::withOpacity(p.line, 0.3));
    if (!thumbnail.isNull()) {
        painter.save();
        painter.setClipPath(thumbShape);
        // Scaled to fill the frame, the overflow cropped evenly on both sides.
        const QSizeF scaled
            = QSizeF(thumbnail.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(thumb.center().x() - scaled.width() / 2,
            thumb.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, thumbnail);
        painter.restore();
    } else if (!loading) {
        TechTheme::paintSymbol(painter, texts.systemImage, thumb, 20, p.success, QFont::Medium);
    }
    painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.8), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(thumbShape);
    x += thumbnailWidth + spacing;

    const QFontMetricsF timeMetrics(timeFont());
    const qreal timeWidth
        = std::max(timeMinimumWidth, timeMetrics.horizontalAdvance(texts.time) + 1);
    const qreal right = content.right();
    // In the narrowest drawers the ellipsis symbol gives its room to the title.
    const qreal fullTextWidth = right - ellipsisWidth - spacing - timeWidth - spacing - x;
    const bool showEllipsis = fullTextWidth >= narrowTextWidth;
    const QRectF ellipsisBox(right - ellipsisWidth, content.top(), ellipsisWidth, content.height());
    const qreal timeRight = showEllipsis ? ellipsisBox.left() - spacing : right;
    const QRectF timeBox(timeRight - timeWidth, content.top(), timeWidth, content.height());
    const qreal textWidth = std::max<qreal>(0, timeBox.left() - spacing - x);

    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    const qreal stackHeight = titleMetrics.height() + 3 + subtitleMetrics.height();
    const qreal top = midY - stackHeight / 2;
    painter.setFont(titleFont());
    painter.setPen(p.text);
    painter.drawText(QRectF(x, top, textWidth, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        titleMetrics.elidedText(texts.title, Qt::ElideMiddle, textWidth));
    painter.setFont(subtitleFont());
    painter.setPen(p.muted);
    painter.drawText(
        QRectF(x, top + titleMetrics.height() + 3, textWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        subtitleMetrics.elidedText(texts.subtitle, Qt::ElideRight, textWidth));

    painter.setFont(timeFont());
    painter.setPen(p.muted);
    painter.drawText(timeBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, texts.time);
    if (showEllipsis) {
        TechTheme::paintSymbol(
            painter, QStringLiteral("ellipsis"), ellipsisBox, 13, p.muted, QFont::DemiBold);
    }
    painter.restore();
}
