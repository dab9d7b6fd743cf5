#pragma once

#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Features/Drawer/Preview/OfficeDocumentPreview.h"
#include "Features/Drawer/Preview/PdfPagesView.h"
#include "Features/Drawer/Preview/VideoPreview.h"

// Whether a PDF shows its first page sharp.
inline bool firstPageSharp(const PdfPagesView* pages)
{
    return pages && pages->shownWidth(0) > 0 && pages->shownWidth(0) == pages->wantedWidth(0);
}

// Whether a file preview shows its final content: it has left "loading", a PDF shows its first
// page sharp, a video its frame or card, an office document the first page of its PDF or its
// card.
inline bool fileSettled(const FilePreview& file)
{
    if (const auto* video = qobject_cast<const VideoPreview*>(file.content()))
        return video->state() != VideoPreview::State::reading;
    if (const auto* office = qobject_cast<const OfficeDocumentPreview*>(file.content())) {
        if (office->state() == OfficeDocumentPreview::State::converting)
            return false;
        if (const auto* pages = qobject_cast<const PdfPagesView*>(office->content()))
            return firstPageSharp(pages);
        return true;
    }
    if (file.kind() == FilePreview::Kind::pdf)
        return firstPageSharp(qobject_cast<const PdfPagesView*>(file.content()));
    return file.kind() != FilePreview::Kind::loading;
}

// Whether the pane shows its final content: a clip's preview has come back from its loader (a
// file preview is settled as above); anything that is not a clip shows at once.
inline bool previewSettled(const ClipPreviewPane& pane)
{
    if (pane.content() != ClipPreviewPane::Content::clip)
        return true;
    const ClipContentPreview* preview = pane.clipPreview();
    if (!preview || preview->shown() == ClipContentPreview::Shown::pending)
        return false;
    if (const auto* file = qobject_cast<const ClickableFilePreview*>(preview->content()))
        return fileSettled(*file->filePreview());
    return true;
}
