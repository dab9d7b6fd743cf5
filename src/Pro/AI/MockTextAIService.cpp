#include "Pro/AI/MockTextAIService.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Grapheme count shown when the text splits into no sentences at all.
constexpr int kFallbackSummaryLength = 160;

// The first `count` user-perceived characters, never splitting one.
QString leadingGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        // toNextBoundary returns -1 once past the last boundary, so text shorter than `count`,
        // such as a five-letter word with a count of 160, comes back whole.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        end = next;
    }
    return text.left(end);
}

QStringList trimmedPieces(const QString& text, const QRegularExpression& separator)
{
    QStringList pieces;
    for (const QString& piece : text.split(separator, Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            pieces.append(trimmed);
        }
    }
    return pieces;
}

} // namespace

TextAIOutcome MockTextAIService::rewrite(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return TextAIOutcome::failure(emptyInputError());
    }
    // CRLF comes first in the pattern so it counts as one break; blank and whitespace-only lines
    // are then dropped by trimmedPieces.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QStringList lines = trimmedPieces(trimmed, lineBreak);
    // The trimmed text is used as it stands only if no line survives the split.
    return QStringLiteral("[AI Rewrite \u00b7 Mock]\n\n")
        + (lines.isEmpty() ? trimmed : lines.join(QLatin1Char('\n')));
}

TextAIOutcome MockTextAIService::summarize(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return TextAIOutcome::failure(emptyInputError());
    }
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?\u3002\uff01\uff1f]"));
    // Line breaks become spaces first so a sentence running over two lines stays one bullet; the
    // sentence marks themselves are removed by the split.
    const QString oneLine = QString(trimmed).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // At most three sentences are kept: "A. B! C? D." gives A, B and C.
    const QStringList sentences = trimmedPieces(oneLine, sentenceEnd).mid(0, 3);
    const QString marker = QStringLiteral("[AI Summary \u00b7 Mock]\n\n");
    // Only text made wholly of sentence marks, such as "?!", splits into nothing; then the start
    // of the text becomes a single bullet.
    if (sentences.isEmpty()) {
        return marker + QStringLiteral("- ") + leadingGraphemes(trimmed, kFallbackSummaryLength);
    }
    QStringList items;
    for (const QString& sentence : sentences) {
        items.append(QStringLiteral("- ") + sentence);
    }
    return marker + items.join(QLatin1Char('\n'));
}

TextAIOutcome MockTextAIService::translate(const QString& text, const QString& targetLanguage) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return TextAIOutcome::failure(emptyInputError());
    }
    return QStringLiteral("[AI Translate \u00b7 Mock \u2192 ") + targetLanguage
        + QStringLiteral("]\n\n") + trimmed;
}
