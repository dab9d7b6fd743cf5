#pragma once

#include <QString>

#include <optional>

// GStreamer's list of its plug-ins, kept once in the program's cache folder for every renderer.
// A renderer's HOME is a fresh, empty folder, so without it each renderer that first touches a
// video would load every plug-in on the system to list them again (about a second of processor
// time) and write the list into a folder that is removed when it ends.
//
// The file is named after the plug-in set (the plug-in folder's files and GStreamer's own
// library, by name, size and modification time), so an upgrade that changes a plug-in yields a
// new name and one renderer lists them anew; until then renderers only read the list. The list
// is written by a renderer, so the program looks at it before any other renderer may read it: a
// regular file of the program's user, of a plausible size, that begins as GStreamer's lists do.
// What it names beyond that cannot reach past the sandbox: a renderer may read nothing outside
// the system folders but this one file, so no list can have it load a plug-in from anywhere else.
class GstRegistryFile
{
public:
    // Where the list for the installed plug-ins lies, and whether renderers may read it as it is
    // (ready) or one must write it (the folder is then made, and lists for other plug-in sets
    // and half-written ones are removed). Absent when GStreamer's plug-ins are not installed.
    // The plug-ins are looked at once a run: a package installed meanwhile counts from the next.
    static std::optional<GstRegistryFile> forRenderers();

    // The folder the lists lie in, under the cache folder.
    static QString folder();

    QString path;
    bool ready = false;

    // What a ready list must be, for the program to let renderers read it.
    static bool looksSound(const QString& path);
};
