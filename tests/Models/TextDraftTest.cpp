/*
 * Checks how TextDraft rebuilds its whole text from an edited head plus the rest of its source
 * after an offset. In the first case, the source from position 10 on is "\nthe rest as it was",
 * and it is appended to the edited head. A draft made from text alone gives that text back.
 */
#include "Models/TextDraft.h"

#include <gtest/gtest.h>

TEST(TextDraftTest, JoinsTheHeadWithTheRestOfItsSource)
{
    const QString source = QStringLiteral("first line\nthe rest as it was");
    struct Case
    {
        const char* name;
        TextDraft draft;
        QString whole;
    };
    const Case cases[] = {
        { "edited head", TextDraft(QStringLiteral("FIRST line!"), source, 10),
            QStringLiteral("FIRST line!\nthe rest as it was") },
        { "head emptied", TextDraft(QString(), source, 11), QStringLiteral("the rest as it was") },
        { "whole text shown", TextDraft(QStringLiteral("all of it"), QStringLiteral("all"), 3),
            QStringLiteral("all of it") },
        { "a text alone", TextDraft(QStringLiteral("just this")), QStringLiteral("just this") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.draft.whole(), c.whole);
        EXPECT_EQ(QString(c.draft), c.whole);
    }

    // A text alone is handed on as it is, not copied.
    const TextDraft alone(source);
    // Equal data pointers show that the returned string shares storage with the source instead of
    // holding a copy.
    EXPECT_EQ(alone.whole().constData(), source.constData());
}
