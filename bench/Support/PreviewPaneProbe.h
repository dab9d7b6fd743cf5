#pragma once

#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Support/FakeSystemTranslator.h"
#include "Support/PreviewReadiness.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

// One preview pane, shown at the drawer's default size, for the benchmarks that time a
// selection to its painted preview.
namespace PreviewPaneProbe {

inline ClipPreviewPane& pane()
{
    static ClipPreviewPane* instance = [] {
        auto* p = new ClipPreviewPane(std::make_unique<FakeSystemTranslator>(), {});
        p->resize(388, 260);
        p->show();
        return p;
    }();
    return *instance;
}

// Selects the clip and returns once its preview is in place and painted (or a minute passed).
inline void select(const ClipItem& clip)
{
    ClipPreviewPaneInputs inputs;
    inputs.clip = clip;
    pane().setInputs(inputs);
    QElapsedTimer guard;
    guard.start();
    while (!previewSettled(pane()) && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    pane().repaint();
    // The benchmark spins no event loop of its own, so the previews replaced on the way would
    // wait for one to be deleted; a running program deletes them as it goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace PreviewPaneProbe
