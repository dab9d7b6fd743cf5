#pragma once

#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/FilePreview.h"

// Whether the pane shows its final content: a clip's preview has come back from its loader
// (a file preview has left "loading"); anything that is not a clip shows at once.
inline bool previewSettled(const ClipPreviewPane& pane)
{
    if (pane.content() != ClipPreviewPane::Content::clip)
        return true;
    const ClipContentPreview* preview = pane.clipPreview();
    if (!preview || preview->shown() == ClipContentPreview::Shown::pending)
        return false;
    if (const auto* file = qobject_cast<const ClickableFilePreview*>(preview->content()))
        return file->filePreview()->kind() != FilePreview::Kind::loading;
    return true;
}
