/*
 * Finds where the preview's head of a text ends in one pass up to maxLength. The paragraph count
 * restarts after each break, and the pass stops once a paragraph reaches maxParagraphLength.
 * cleanCut then moves the cut back one character if it splits a pair.
 */
#include "Features/Drawer/Preview/TextHead.h"

#include <QLocale>

#include <algorithm>

namespace {

// The characters a text view starts a new paragraph at.
bool endsParagraph(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

qsizetype cleanCut(QStringView text, qsizetype cut)
{
    if (cut <= 0 || cut >= text.size())
        return cut;
    const QChar before = text.at(cut - 1);
    const QChar after = text.at(cut);
    if ((before.isHighSurrogate() && after.isLowSurrogate()) || (before == u'\r' && after == u'\n'))
        return cut - 1;
    return cut;
}

} // namespace

qsizetype TextHead::length(QStringView text)
{
    const qsizetype end = std::min(text.size(), maxLength);
    qsizetype paragraphStart = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (endsParagraph(text.at(i)))
            paragraphStart = i + 1;
        else if (i - paragraphStart >= maxParagraphLength)
            return cleanCut(text, i);
    }
    return cleanCut(text, end);
}

QString TextHead::note(qsizetype shown, qsizetype total)
{
    const QLocale locale;
    return QStringLiteral("Showing the first %1 of %2 characters.")
        .arg(locale.toString(shown), locale.toString(total));
}
