#pragma once

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// The report the preview benchmarks show as a typical PDF: 50 pages of 40 lines each, written
// at path.
inline void writeReportPdf(const QString& path)
{
    QPdfWriter writer(path);
    QPainter pages(&writer);
    for (int page = 0; page < 50; ++page) {
        if (page > 0)
            writer.newPage();
        pages.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (int line = 0; line < 40; ++line)
            pages.drawText(200, 300 + line * 250,
                QStringLiteral("Page %1, line %2 of the report").arg(page + 1).arg(line));
    }
}
