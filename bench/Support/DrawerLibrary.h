#pragma once

#include "Support/BenchProbes.h"
#include "Support/X11DrawerLibrary.h"

#include <memory>

// The drawer's library under the settings the drawer benchmarks run with; the benchmark fills
// the history and opens it, which returns once the monitor has published the whole list.
struct DrawerLibrary : X11DrawerLibrary
{
    explicit DrawerLibrary(int clipCount)
    {
        defaults.setInteger(QStringLiteral("history_max_count"), clipCount);
        defaults.setString(QStringLiteral("drawer_animation_speed"), QStringLiteral("fast"));
        makeSettings();
    }

    void open(std::unique_ptr<ClipRepository> repository)
    {
        X11DrawerLibrary::open(std::move(repository));
        waitForWholeList(*monitor);
    }
};
