#pragma once

#include <QString>

// The edited text of a text clip as its editor holds it: the head the editor shows and the rest
// of the text the head was taken from, as it was. They are joined where the edit is stored, off
// the GUI thread, so that saving an edit at the start of a 20 MB text never copies 20 MB there.
struct TextDraft
{
    TextDraft() = default;
    // A whole text, with no rest.
    TextDraft(QString text)
        : head(std::move(text))
    { }
    TextDraft(QString head, QString source, qsizetype restFrom)
        : head(std::move(head))
        , source(std::move(source))
        , restFrom(restFrom)
    { }

    // The head followed by the rest of `source`, from `restFrom` on.
    QString whole() const;
    // For callers that want the text itself, wherever they are.
    operator QString() const { return whole(); }

    QString head;
    QString source;
    qsizetype restFrom = 0;
};
