#pragma once

#include "Render/BoundedRichDocument.h"
#include "Render/RichTextDocument.h"

#include <QTextDocument>

#include <cstdlib>

// What the preview does with a document the renderer flattened: checks its encoded form and lays
// it out at the pane's width. Whatever the input, the flattened document must be one the program
// accepts; a refused one aborts the run.
inline void layOutAsThePreviewDoes(const BoundedRichDocument& flattened)
{
    const auto decoded = BoundedRichDocument::decode(flattened.encode());
    if (!decoded)
        std::abort();
    const auto document = RichTextDocument::build(decoded.value(), Qt::black);
    document->setTextWidth(300);
    (void)document->size();
}
