#pragma once

#include "Support/Deflate.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// PDFs that once hung, stalled or swelled the program, written by the tests themselves: one page
// tree that loops, 50,000 pages, and a content stream of 2 MB that expands to 2 GiB.
namespace HostilePdfs {

// A PDF of these objects (numbered from 1; the first is the catalogue) with a valid cross-
// reference table.
inline QByteArray build(const QList<QByteArray>& objects)
{
    QByteArray out("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline const QByteArray catalogue = "<< /Type /Catalog /Pages 2 0 R >>";

// Page-tree nodes that are their own kids: counting the pages never ends in the PDF library.
inline QByteArray loop()
{
    return build({ catalogue, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 1000000 >>" });
}

// pages Letter pages sharing one content stream: a small blue square in the lower left corner.
inline QByteArray manyPages(int pages)
{
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(4 + i) + " 0 R ";
    QList<QByteArray> objects { catalogue,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>",
        "<< /Length 22 >>\nstream\n0 0 1 rg 0 0 9 9 re f\nendstream" };
    for (int i = 0; i < pages; ++i)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>");
    return build(objects);
}

// One page whose content stream is mebibytes MiB of spaces, compressed.
inline QByteArray flateBomb(int mebibytes)
{
    const QByteArray packed = deflatedRun(' ', qint64(mebibytes) << 20, Z_BEST_SPEED);
    return build({ catalogue, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n"
            + packed + "\nendstream" });
}

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace HostilePdfs
