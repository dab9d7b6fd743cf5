/*
 * Checks TextHead::length, the number of UTF-16 units of a text that the preview lays out, against
 * a table of cases. The cut comes at maxParagraphLength within one paragraph, or at maxLength over
 * the whole text, whichever is reached first. It moves back a unit rather than split a surrogate
 * pair or a CR LF.
 */
#include "Features/Drawer/Preview/TextHead.h"

#include <gtest/gtest.h>

// How much of a text the preview lays out at once.

TEST(TextHead, StopsAtTheFirstBoundReachedAndNeverSplitsACharacter)
{
    using TextHead::maxLength;
    using TextHead::maxParagraphLength;
    // line fills one paragraph exactly to its limit, so anything added without a paragraph end
    // goes past it.
    const QString line(maxParagraphLength, QLatin1Char('a'));
    const QString emoji = QStringLiteral("\U0001F600");
    QString manyLines;
    while (manyLines.size() < 2 * maxLength)
        manyLines += QStringLiteral("a line of forty characters, more or less\n");
    QString paragraphs; // short lines after each other, ended by every kind of paragraph end
    for (const QString& end : { QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"),
             QString(QChar::ParagraphSeparator) })
        paragraphs += line + end;

    struct Case
    {
        const char* label;
        QString text;
        qsizetype expected;
    };
    // In the last two cases the cut would fall between two units that belong together, so the
    // length stops one unit short.
    for (const Case& c : {
             Case { "empty", QString(), 0 },
             Case { "short", QStringLiteral("short"), 5 },
             Case { "a paragraph just within", line, maxParagraphLength },
             Case { "one character beyond", line + u'b', maxParagraphLength },
             Case {
                 "a line break ends a paragraph", line + u'\n' + line, 2 * maxParagraphLength + 1 },
             Case { "every paragraph end counts", paragraphs, paragraphs.size() },
             Case { "a line separator does not", line + QChar::LineSeparator + line,
                 maxParagraphLength },
             Case { "many short lines", manyLines, maxLength },
             Case { "a surrogate pair across the cut", line.chopped(1) + emoji,
                 maxParagraphLength - 1 },
             Case { "CR LF across the cut", manyLines.left(maxLength - 1) + QStringLiteral("\r\n"),
                 maxLength - 1 },
         }) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TextHead::length(c.text), c.expected);
    }
}
