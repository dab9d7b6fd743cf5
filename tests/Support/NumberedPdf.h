#pragma once

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// Writes at path a PDF of `pages` pages, each showing its number in large type, and returns
// path.
inline QString writeNumberedPdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold));
        painter.drawText(400, 1000, QStringLiteral("Page %1").arg(page + 1));
    }
    return path;
}
