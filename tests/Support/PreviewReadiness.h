#pragma once

#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Features/Drawer/Preview/PdfPagesView.h"

// Whether the pane shows its final content: a clip's preview has come back from its loader
// (a file preview has left "loading", and a PDF shows its first page sharp); anything that is
// not a clip shows at once.
inline bool previewSettled(const ClipPreviewPane& pane)
{
    if (pane.content() != ClipPreviewPane::Content::clip)
        return true;
    const ClipContentPreview* preview = pane.clipPreview();
    if (!preview || preview->shown() == ClipContentPreview::Shown::pending)
        return false;
    const auto* clickable = qobject_cast<const ClickableFilePreview*>(preview->content());
    if (!clickable)
        return true;
    const FilePreview* file = clickable->filePreview();
    if (file->kind() == FilePreview::Kind::pdf) {
        const auto* pages = qobject_cast<const PdfPagesView*>(file->content());
        return pages && pages->shownWidth(0) > 0 && pages->shownWidth(0) == pages->wantedWidth(0);
    }
    return file->kind() != FilePreview::Kind::loading;
}
