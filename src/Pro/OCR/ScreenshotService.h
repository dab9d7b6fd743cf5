#pragma once

#include "Pro/ProActionError.h"
#include "Utils/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ProActionPool;

// Lets the user select a screen region with the desktop's capture tool and returns the PNG.
//
// Runs the first installed of "maim -s", "gnome-screenshot -a -f" and ImageMagick's "import",
// without a shell, into a fresh file in a private (0700) temporary folder that is removed
// whatever the outcome. A non-zero exit is a cancelled selection; a normal exit without a file
// is a missing capture. While the user selects, the calling worker does not count against its
// pool, so the wait never holds up other actions; the pool's shutdown ends it.
class ScreenshotService
{
public:
    // `searchPath`: the folders the tools are looked up in; empty means $PATH.
    explicit ScreenshotService(ProActionPool* pool = nullptr, QStringList searchPath = {});

    Result<QByteArray, ProActionError> captureSelectionPNG() const;

private:
    ProActionPool* m_pool;
    QStringList m_searchPath;
};
