/*
 * Returns the head alone when no rest remains; otherwise copies the head and the rest into one
 * string.
 */
#include "Models/TextDraft.h"

QString TextDraft::whole() const
{
    if (restFrom >= source.size()) {
        return head;
    }
    const QStringView rest = QStringView(source).sliced(restFrom);
    QString text;
    text.reserve(head.size() + rest.size());
    text.append(head);
    text.append(rest);
    return text;
}
