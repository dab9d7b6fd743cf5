#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// One start tag's attributes, names in lower case, values with their character references
// decoded. A tag keeps at most kMaxAttributes of them and each value at most kMaxValueLength
// characters; the rest is read past.
class HtmlAttributes
{
public:
    static constexpr int kMaxAttributes = 16;
    static constexpr qsizetype kMaxValueLength = 2048;

    // The value of the first attribute of that name, null when there is none.
    QString value(QStringView name) const;
    bool contains(QStringView name) const;

    void clear() { m_count = 0; }
    // A new attribute (only while there is room).
    bool add(QString name, QString value);

private:
    struct Attribute
    {
        QString name;
        QString value;
    };
    QList<Attribute> m_attributes;
    int m_count = 0;
};

// Receives the items of an HTML document in order: tags exactly as they are written (nothing
// is implied or closed on the receiver's behalf) and the text between them.
class HtmlTokenSink
{
public:
    virtual ~HtmlTokenSink() = default;

    // name in lower case, at most kMaxNameLength characters.
    virtual void startTag(QStringView name, const HtmlAttributes& attributes, bool selfClosing) = 0;
    virtual void endTag(QStringView name) = 0;
    // Character data with its references decoded, white space as written. The text of <title>
    // and <textarea> comes here too; that of <script> and <style> never does.
    virtual void text(QStringView text) = 0;
};

// Reads HTML the way a browser's tokenizer does, in one forward pass: tags, attributes, comments,
// doctypes, character references, and the raw text of <script> and <style>. It builds no tree,
// so the time and memory it takes grow with the input's length alone, whatever the nesting or
// the markup's mistakes (a tree builder's search for an unmatched end tag through a deep stack
// is where general-purpose parsers turn quadratic). It reads only the text it is given.
class HtmlTokenizer
{
public:
    static constexpr int kMaxNameLength = 32;

    static void tokenize(QStringView html, HtmlTokenSink& sink);

    // The bytes as text: UTF-16 when they look like it (with or without a byte-order mark),
    // else the encoding the markup declares, else UTF-8.
    static QString decode(const QByteArray& html);
};
