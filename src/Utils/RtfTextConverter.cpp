/*
 * Drives the shared RTF tokenizer with a sink that keeps only body text: text runs are appended as
 * they arrive, paragraph and line breaks add a newline, tabs a tab, and font-table, colour-table
 * and picture items are ignored. The string is returned only when tokenize accepts the bytes.
 */
#include "Utils/RtfTextConverter.h"

#include "Utils/RtfTokenizer.h"

namespace {

// Collects the body's characters; breaks become "\n" and tabs "\t".
class PlainTextSink : public RtfTokenSink
{
public:
    void controlWord(
        RtfDestination destination, QByteArrayView word, std::optional<long long>) override
    {
        if (destination != RtfDestination::body)
            return;
        if (RtfTokenizer::isParagraphBreak(word) || RtfTokenizer::isLineBreak(word))
            result.append(u'\n');
        else if (RtfTokenizer::isTab(word))
            result.append(u'\t');
    }
    void text(RtfDestination destination, QStringView characters) override
    {
        if (destination == RtfDestination::body)
            result.append(characters);
    }

    QString result;
};

} // namespace

std::optional<QString> RtfTextConverter::plainText(const QByteArray& rtf)
{
    PlainTextSink sink;
    if (!RtfTokenizer::tokenize(rtf, sink))
        return std::nullopt;
    return sink.result;
}
