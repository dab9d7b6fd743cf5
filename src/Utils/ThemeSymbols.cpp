#include "Utils/ThemeSymbols.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

// The resources sit in a static library, whose registration the linker would drop unless
// something names it.
static void registerSymbolResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(vellisent_symbols);
        return true;
    }();
    (void)registered;
}

namespace {

// The stroke width the files are drawn with, in their 100-unit square.
constexpr qreal fileStroke = 9.5;

qreal strokeFor(qreal size, QFont::Weight weight)
{
    qreal factor = 0.085;
    if (weight >= QFont::Bold) {
        factor = 0.12;
    } else if (weight >= QFont::DemiBold) {
        factor = 0.105;
    } else if (weight >= QFont::Medium) {
        factor = 0.095;
    }
    // Below a pixel a stroke fades instead of thinning.
    return std::max(1.0, size * factor);
}

// A symbol's file as read, empty for an unknown name; read once per name.
const QByteArray& symbolFile(const QString& name)
{
    static QHash<QString, QByteArray> files;
    const auto found = files.constFind(name);
    if (found != files.constEnd()) {
        return *found;
    }
    registerSymbolResources();
    QByteArray text;
    QFile file(QStringLiteral(":/vellisent/symbols/%1.svg").arg(name));
    if (file.open(QIODevice::ReadOnly)) {
        text = file.readAll();
    }
    return *files.insert(name, text);
}

// The file with the colour and the stroke width put in: every stroke width and dash length
// grows by strokeScale, so the file's ratios between strokes hold at every weight.
QByteArray tinted(const QByteArray& file, const QColor& colour, qreal strokeScale)
{
    static const QRegularExpression strokeAttribute(
        QStringLiteral("(stroke-width|stroke-dasharray)=\"([^\"]*)\""));
    QString text = QString::fromUtf8(file);
    QString scaled;
    qsizetype last = 0;
    for (auto it = strokeAttribute.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QStringList values;
        for (const QString& value : match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            values << QString::number(value.toDouble() * strokeScale, 'g', 6);
        }
        scaled += QStringView(text).mid(last, match.capturedStart() - last);
        scaled += match.captured(1) + QStringLiteral("=\"") + values.join(QLatin1Char(' '))
            + QLatin1Char('"');
        last = match.capturedEnd();
    }
    scaled += QStringView(text).mid(last);
    scaled.replace(QStringLiteral("currentColor"), colour.name(QColor::HexRgb));
    // Each stroke and fill takes the colour's opacity of its own, as a pen of that colour would.
    const QString opacity = QString::number(colour.alphaF(), 'g', 4);
    scaled.replace(QStringLiteral("<g "),
        QStringLiteral("<g stroke-opacity=\"%1\" fill-opacity=\"%1\" ").arg(opacity));
    return scaled.toUtf8();
}

// Rows ask for the same few symbols in the same colours at every paint; a renderer is made once
// per symbol, colour and stroke. Colours that animate would fill the cache, so it starts over
// when it grows large.
QSvgRenderer* rendererFor(
    const QString& name, const QByteArray& file, const QColor& colour, qreal strokeScale)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> made;
    const QString key = name + QLatin1Char('/') + QString::number(colour.rgba(), 16)
        + QLatin1Char('/') + QString::number(strokeScale, 'f', 3);
    const auto found = made.constFind(key);
    if (found != made.constEnd()) {
        return found->get();
    }
    if (made.size() >= 512) {
        made.clear();
    }
    auto renderer = std::make_shared<QSvgRenderer>(tinted(file, colour, strokeScale));
    return made.insert(key, renderer)->get();
}

} // namespace

void ThemeSymbols::paint(QPainter& painter, const QString& name, const QRectF& box, qreal pixelSize,
    const QColor& colour, QFont::Weight weight)
{
    if (pixelSize <= 0) {
        return;
    }
    const QByteArray& file = symbolFile(name);
    if (file.isEmpty()) {
        return;
    }
    const qreal strokeScale = strokeFor(pixelSize, weight) / pixelSize * 100 / fileStroke;
    QSvgRenderer* renderer = rendererFor(name, file, colour, strokeScale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer->render(&painter,
        QRectF(box.center() - QPointF(pixelSize / 2, pixelSize / 2), QSizeF(pixelSize, pixelSize)));
    painter.restore();
}

bool ThemeSymbols::has(const QString& name)
{
    return !symbolFile(name).isEmpty();
}

QIcon ThemeSymbols::icon(
    const QString& name, int pixelSize, const QColor& colour, QFont::Weight weight)
{
    QIcon icon;
    for (const qreal ratio : { 1.0, 2.0 }) {
        QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, name, QRectF(0, 0, pixelSize, pixelSize), pixelSize, colour, weight);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
