#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

// Where a piece of an RTF document belongs. Everything but the body, the two tables that
// formatting refers to and pictures is read only to find where it ends.
enum class RtfDestination {
    body,
    fontTable,
    colorTable,
    // A \pict group: its control words (the format, \picw, \picwgoal, ...) and its data as
    // hexadecimal text. It starts with the control word "pict" and ends with its group. Data
    // given as \binN is skipped like everywhere else.
    picture,
};

// Receives the items of an RTF document in order. Groups are reported only while the tokenizer
// tracks their state (a document nested thousands deep is flattened beyond that), so a
// receiver that keeps a stack per group stays bounded too.
class RtfTokenSink
{
public:
    virtual ~RtfTokenSink() = default;

    virtual void groupOpened() { }
    virtual void groupClosed() { }
    // A control word the tokenizer does not consume itself (formatting, breaks, table words).
    // Code pages, \uc, \uN, \bin and skipped destinations never reach the receiver.
    virtual void controlWord(
        RtfDestination destination, QByteArrayView word, std::optional<long long> parameter)
        = 0;
    // Decoded characters: literal text, hex escapes in the document's code page, \uN code
    // units, escaped symbols and the typographic control words (\emdash, \bullet, ...).
    virtual void text(RtfDestination destination, QStringView text) = 0;
};

// Reads an RTF document in one pass and reports its items to a receiver. The bytes come from
// whatever program put them on the clipboard, so the tokenizer trusts nothing: linear time
// whatever the nesting, the number of groups or the \binN counts say, never a read past the
// end, unterminated groups treated as closed at the end of the data, lone surrogates replaced.
class RtfTokenizer
{
public:
    // False (and nothing reported) when the bytes are not an RTF document: they do not start
    // with "{\rtf", leading white space aside.
    static bool tokenize(const QByteArray& rtf, RtfTokenSink& sink);

    // Control words that end a paragraph, and the one that breaks a line inside it.
    static bool isParagraphBreak(QByteArrayView word);
    static bool isLineBreak(QByteArrayView word) { return word == "line"; }
    // Control words that stand for a tab in the text (\tab, and \cell of a table row).
    static bool isTab(QByteArrayView word) { return word == "tab" || word == "cell"; }
};
