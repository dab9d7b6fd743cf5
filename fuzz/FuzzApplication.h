#pragma once

#include <QGuiApplication>

#include <cstdlib>

// Text layout needs fonts, and so an application object; the offscreen platform needs no
// display. Made once, on the first input, and kept for the run.
inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "vellisent-fuzz";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
}
