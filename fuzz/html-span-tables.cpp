// Tables built from the input's bytes, so that a short run reaches what random HTML rarely does:
// tables with spans up to 65535, rows of uneven length, tables inside cells. Each byte pair is
// one item: a new row, a new nested table, the end of one, or a cell with a row span and a
// column span taken from the following bytes. The page goes through the preview's whole path:
// flattened, checked, built and laid out.
#include "FlattenedDocument.h"
#include "FuzzApplication.h"
#include "Render/BoundedRichDocument.h"
#include "Render/Child/HtmlFlattener.h"

#include <QTextDocument>

#include <cstdlib>

namespace {

int spanOf(quint8 low, quint8 high)
{
    // Mostly small spans, now and then the largest an attribute can say.
    const int value = (high << 8) | low;
    return high >= 0xF0 ? 65535 : value % 70 + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureGuiApplication();
    QByteArray html = "<table><tr>";
    int depth = 1;
    for (size_t i = 0; i + 3 < size && html.size() < 256 * 1024; i += 4) {
        switch (data[i] % 8) {
        case 0:
            html += "</tr><tr>";
            break;
        case 1:
            if (depth < 12) {
                html += "<td><table><tr>";
                ++depth;
            }
            break;
        case 2:
            if (depth > 1) {
                html += "</tr></table></td>";
                --depth;
            }
            break;
        default:
            html += "<td rowspan=" + QByteArray::number(spanOf(data[i + 1], data[i + 2]))
                + " colspan=" + QByteArray::number(spanOf(data[i + 3], data[i + 1])) + ">"
                + QByteArray::number(i) + "</td>";
            break;
        }
    }
    for (; depth > 0; --depth)
        html += "</tr></table>";
    layOutAsThePreviewDoes(HtmlFlattener::flatten(html));
    return 0;
}
