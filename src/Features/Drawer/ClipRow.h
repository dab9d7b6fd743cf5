#pragma once

#include "Models/ClipItem.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// One entry of the drawer's clip list: position number, selection dot, thumbnail or kind
// symbol, title and subtitle, capture time and an ellipsis. Stateless: the list decides
// selection and clicks; ClipRowDelegate paints it for every visible row.
class ClipRow
{
public:
    // The texts of a row, worked out once per clip (the title of a picture reads its size).
    struct Texts
    {
        QString title;
        QString subtitle;
        QString time;
        QString systemImage;
        bool operator==(const Texts&) const = default;
    };

    static constexpr int thumbnailWidth = 46;
    static constexpr int thumbnailHeight = 34;
    static constexpr int insetX = 12;
    static constexpr int insetY = 10;
    static constexpr int height = thumbnailHeight + 2 * insetY;

    // "Kind • Source": the kind name capitalised word by word and the trimmed source
    // application, empty parts left out.
    static QString subtitle(const ClipItem& clip);
    // The kind symbol shown when there is no picture.
    static QString systemImage(const ClipItem& clip);
    // The time of day in the locale's short form (hours and minutes).
    static QString timeText(const QDateTime& createdAt, const QLocale& locale = QLocale());
    // The file whose picture the thumbnail shows, if the clip has one to try: a captured
    // picture's payload, else a copied image file.
    static std::optional<QString> thumbnailPath(const ClipItem& clip);
    static Texts texts(const ClipItem& clip, const QLocale& locale = QLocale());

    // Which columns a row of that width shows, and the title's share. The title keeps at
    // least half the row: in a narrow drawer the time goes first and then the index (the
    // selection dot stays), and the ellipsis with them. At the usual widths every column
    // shows, the ellipsis only giving way when the title would be under 100 pixels.
    struct Columns
    {
        bool index = true;
        bool time = true;
        bool ellipsis = true;
        QRectF title; // the title's and subtitle's column, across the whole content height
        bool operator==(const Columns&) const = default;
    };
    static Columns columns(const QRectF& rect, const QString& time);

    // Paints the row into rect. thumbnail is the decoded picture when one is ready (a null
    // image means none); loading true leaves the frame empty rather than flashing the symbol.
    static void paint(QPainter& painter, const QRectF& rect, const Texts& texts, int index,
        bool isSelected, const QImage& thumbnail, bool loading);
};
