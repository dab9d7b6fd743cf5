#pragma once

#include "Render/BoundedRichDocument.h"

#include <memory>

class QColor;
class QTextDocument;

// The text document the preview lays out, built from a document the renderer flattened. Only
// the program builds one: the renderer makes and checks flattened documents and has no use
// for a layout, so this stays out of what both sides share. No instances.
class RichTextDocument
{
public:
    RichTextDocument() = delete;

    // A new text document without a parent, built with a cursor: the text in colour (in its
    // own colours when colour is invalid), no backgrounds, fonts and paragraph formats as
    // flattened. Takes time linear in the document's capped sizes. Safe off the GUI thread.
    static std::unique_ptr<QTextDocument> build(
        const BoundedRichDocument& flattened, const QColor& colour);
};
