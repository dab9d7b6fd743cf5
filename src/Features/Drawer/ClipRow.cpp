#include "Features/Drawer/ClipRow.h"

#include "Utils/TechTheme.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>

namespace {

constexpr qreal indexWidth = 18;
constexpr qreal dotSize = 5;
constexpr qreal groupSpacing = 8;
constexpr qreal spacing = 10;
constexpr qreal timeMinimumWidth = 42;
constexpr qreal ellipsisWidth = 18;
constexpr qreal narrowTextWidth = 100;
// Room around the selected row's chrome for its shadow.
constexpr qreal chromeMargin = 8;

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

// Shaping costs by the character, and a listed text holds up to 4,096 of them, often on one
// line: a title far wider than its room is cut, before it is elided in the middle, to as many
// characters either side as could show there were each a quarter of the average width.
QString elisionInput(const QString& title, qreal width, const QFontMetricsF& metrics)
{
    const qreal narrowest = std::max<qreal>(1, metrics.averageCharWidth() / 4);
    const qsizetype side = qsizetype(width / narrowest) + 1;
    if (title.size() <= 2 * side + 1) {
        return title;
    }
    qsizetype head = side;
    if (title.at(head - 1).isHighSurrogate()) {
        ++head;
    }
    qsizetype tail = title.size() - side;
    if (title.at(tail).isLowSurrogate()) {
        --tail;
    }
    return title.left(head) + QChar(0x2026) + title.mid(tail);
}

// The row's fonts and their metrics, made once: every visible row is painted on each scroll
// step, and building a font's metrics is the costly part of a row.
struct RowFonts
{
    QFont index = TechTheme::monospacedFont(12, QFont::Medium);
    QFont title = TechTheme::systemFont(13, QFont::Bold);
    QFont subtitle = TechTheme::systemFont(10, QFont::Medium);
    QFont time = TechTheme::monospacedFont(11, QFont::Medium);
    QFontMetricsF titleMetrics { title };
    QFontMetricsF subtitleMetrics { subtitle };
    QFontMetricsF timeMetrics { time };
};

const RowFonts& rowFonts()
{
    static const RowFonts fonts;
    return fonts;
}

// The selected row's chrome (shadow, fill and outline) for one size and palette, painted once
// and then only copied: the soft shadow alone is several antialiased path fills.
const QPixmap& selectedChrome(const QSizeF& size, qreal ratio, const ThemePalette& p)
{
    static QPixmap cached;
    static QString cachedKey;
    const QString key = QStringLiteral("%1x%2@%3 %4 %5 %6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(p.surface.name(QColor::HexArgb), p.line.name(QColor::HexArgb))
                            .arg(ThemePalette::withOpacity(p.line, 0.5).name(QColor::HexArgb));
    if (key == cachedKey && !cached.isNull()) {
        return cached;
    }
    cachedKey = key;
    const QSize pixels
        = (QSizeF(size.width() + 2 * chromeMargin, size.height() + 2 * chromeMargin) * ratio)
              .toSize();
    cached = QPixmap(pixels);
    cached.setDevicePixelRatio(ratio);
    cached.fill(Qt::transparent);
    QPainter painter(&cached);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(
        QRectF(QPointF(chromeMargin, chromeMargin), size).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    TechTheme::paintRaisedSurface(painter, shape, p.surface, p.line);
    return cached;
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

ClipRow::Columns ClipRow::columns(const QRectF& rect, const QString& time)
{
    Columns columns;
    const QRectF content = rect.adjusted(insetX, insetY, -insetX, -insetY);
    const qreal leading = indexWidth + groupSpacing;
    const qreal thumbnailStart = content.left() + leading + dotSize + spacing;
    const qreal timeWidth
        = std::max(timeMinimumWidth, rowFonts().timeMetrics.horizontalAdvance(time) + 1);
    const qreal half = rect.width() / 2;
    // The title's width with the ellipsis out of the count: it is the first to give way.
    qreal left = thumbnailStart + thumbnailWidth + spacing;
    qreal room = content.right() - (timeWidth + spacing) - left;
    if (room < half) {
        columns.time = false;
        room += timeWidth + spacing;
    }
    if (room < half) {
        columns.index = false;
        left -= leading;
        room += leading;
    }
    // Once a column has gone, the ellipsis may not take the title below half the row either.
    const qreal titleMinimum = columns.time ? narrowTextWidth : std::max(narrowTextWidth, half);
    columns.ellipsis = room - (ellipsisWidth + spacing) >= titleMinimum;
    if (columns.ellipsis) {
        room -= ellipsisWidth + spacing;
    }
    columns.title = QRectF(left, content.top(), std::max<qreal>(0, room), content.height());
    return columns;
}

void ClipRow::paint(QPainter& painter, const QRectF& rect, const Texts& texts, int index,
    bool isSelected, const QImage& thumbnail, bool loading)
{
    const ThemePalette p = TechTheme::activePalette();
    const RowFonts& fonts = rowFonts();
    const Columns layout = columns(rect, texts.time);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (isSelected) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawPixmap(rect.topLeft() - QPointF(chromeMargin, chromeMargin),
            selectedChrome(rect.size(), ratio, p));
    }

    const QRectF content = rect.adjusted(insetX, insetY, -insetX, -insetY);
    qreal x = content.left();
    const qreal midY = content.center().y();

    if (layout.index) {
        // Longer numbers are not cut: they grow to the left into the inset.
        painter.setFont(fonts.index);
        painter.setPen(p.muted);
        painter.drawText(QRectF(x, content.top(), indexWidth, content.height()),
            Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, QString::number(index));
        x += indexWidth + groupSpacing;
    }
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

    const QRectF text = layout.title;
    const qreal stackHeight = fonts.titleMetrics.height() + 3 + fonts.subtitleMetrics.height();
    const qreal top = midY - stackHeight / 2;
    painter.setFont(fonts.title);
    painter.setPen(p.text);
    painter.drawText(QRectF(text.left(), top, text.width(), fonts.titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        fonts.titleMetrics.elidedText(elisionInput(texts.title, text.width(), fonts.titleMetrics),
            Qt::ElideMiddle, text.width()));
    painter.setFont(fonts.subtitle);
    painter.setPen(p.muted);
    painter.drawText(QRectF(text.left(), top + fonts.titleMetrics.height() + 3, text.width(),
                         fonts.subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        fonts.subtitleMetrics.elidedText(texts.subtitle, Qt::ElideRight, text.width()));

    qreal right = content.right();
    if (layout.ellipsis) {
        const QRectF ellipsisBox(
            right - ellipsisWidth, content.top(), ellipsisWidth, content.height());
        TechTheme::paintSymbol(
            painter, QStringLiteral("ellipsis"), ellipsisBox, 13, p.muted, QFont::DemiBold);
        right = ellipsisBox.left() - spacing;
    }
    if (layout.time) {
        painter.setFont(fonts.time);
        painter.setPen(p.muted);
        painter.drawText(QRectF(text.right() + spacing, content.top(),
                             right - text.right() - spacing, content.height()),
            Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, texts.time);
    }
    painter.restore();
}
