#include "Utils/HtmlTextExtractor.h"

#include <QStringList>

#include <gtest/gtest.h>

// Documents shaped like the ones that used to stall the capture (deep nesting, one huge table)
// come out whole: every word, in order, one line a block.

namespace {

QString nested(int depth, const QString& inner)
{
    return QStringLiteral("<div>").repeated(depth) + inner
        + QStringLiteral("</div>").repeated(depth);
}

} // namespace

TEST(HtmlTextExtractor, DeeplyNestedDocumentsKeepEveryWord)
{
    for (const int depth : { 10000, 50000 }) {
        SCOPED_TRACE(depth);
        const QString html = QStringLiteral("<html><body><p>top</p>")
            + nested(depth, QStringLiteral("<b>deep</b> inside")) + QStringLiteral("<p>after</p>")
            + QStringLiteral("</body></html>");
        EXPECT_EQ(HtmlTextExtractor::plainText(html), QStringLiteral("top\ndeep inside\nafter"));
    }
}

TEST(HtmlTextExtractor, HugeTableGivesOneLineACell)
{
    constexpr int rows = 40000;
    constexpr int columns = 8;
    QString html = QStringLiteral("<html><body><table>");
    for (int r = 0; r < rows; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            html += QStringLiteral("<td>r%1 c%2 &amp; more</td>").arg(r).arg(c);
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    ASSERT_GT(html.size(), 8 * 1024 * 1024);

    const QStringList lines = HtmlTextExtractor::plainText(html).split(u'\n');
    ASSERT_EQ(lines.size(), rows * columns);
    EXPECT_EQ(lines.first(), QStringLiteral("r0 c0 & more"));
    EXPECT_EQ(lines.at(columns + 1), QStringLiteral("r1 c1 & more"));
    EXPECT_EQ(lines.last(), QStringLiteral("r39999 c7 & more"));
}
