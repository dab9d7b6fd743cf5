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

// End tags that match nothing under a deep stack of open elements: a tree builder searches the
// whole stack for each (100,000 of each took libxml2 over two minutes at capture). The extractor
// keeps no stack, so they cost what any other tag costs.
TEST(HtmlTextExtractor, UnmatchedEndTagsUnderDeepNestingCostNothingExtra)
{
    const QString html = QStringLiteral("<div>").repeated(100'000) + QStringLiteral("in &amp; out")
        + QStringLiteral("</p>").repeated(100'000) + QStringLiteral("<p>after</p>");
    EXPECT_EQ(HtmlTextExtractor::plainText(html), QStringLiteral("in & out\nafter"));
}

TEST(HtmlTextExtractor, ReadsReferencesAttributesCommentsAndRawText)
{
    const struct
    {
        const char* html;
        const char* text;
    } cases[] = {
        { "caf&eacute; &#233;&#xE9; &#128512; &bogus; &amp", "café éé \xF0\x9F\x98\x80 &bogus; &" },
        { "<p title='a > b' data-x=\"<p>\">one</p><p>two", "one\ntwo" },
        { "a<!-- <p>hidden</p> -->b<!DOCTYPE html><?php x ?>c", "abc" },
        { "<script>if (a < b) document.write('<p>x</p>')</script>seen", "seen" },
        { "<title>T</title><style>p{}</style>body", "body" },
        { "x<br>y<pre>  two  spaces</pre>", "x\ny\n  two  spaces" },
        { "cut <b", "cut" },
        { "&#0;&#x110000;&#xD800;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(
            HtmlTextExtractor::plainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
    }
}
