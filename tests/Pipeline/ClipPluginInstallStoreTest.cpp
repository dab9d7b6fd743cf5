/*
 * Runs ClipPluginInstallStore against real files in a temporary folder. It checks how unpacked
 * plugin package folders are installed into a Plugins folder, how bad packages are refused with a
 * status message, that a decoy folder beside them is never touched, and how installed manifests
 * are listed and looked up. The fixture lays out data/Plugins and a decoy folder holding files and
 * a relative symlink, then creates the store on the Plugins path. package() writes a package from
 * manifest JSON, and snapshot() captures a whole tree so a test can prove nothing in it changed.
 * The helpers call POSIX symlink, mkfifo and lstat directly.
 */
#include "Pipeline/ClipPluginInstallStore.h"

#include "Models/BuiltInClipPlugin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every refusal's status message starts with this prefix; the tests compare what follows it.
const QString kFailed = QStringLiteral("Plugin install failed: ");

// A complete manifest with schema 1 and a WASM entrypoint. Tests derive bad variants by changing
// or dropping one key of it.
QJsonObject manifestJson(const QString& id, const QString& name = QStringLiteral("Word Count"),
    const QString& module = QStringLiteral("main.wasm"))
{
    return QJsonObject {
        { "schemaVersion", 1 },
        { "id", id },
        { "name", name },
        { "version", "0.3.0" },
        { "author", "Someone" },
        { "description", "Counts words." },
        { "entrypoint", QJsonObject { { "kind", "wasm" }, { "path", module } } },
        { "triggers", QJsonArray { "postCapture" } },
        { "contentTypes", QJsonArray { "text" } },
        { "permissions", QJsonArray {} },
    };
}

// Creates missing parent folders first. A failed open ends only this helper, through the gtest
// ASSERT, and the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

// The target is stored as given, so a relative target resolves against the link's own folder.
void link(const QString& target, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// Creates a named pipe with owner-only access, used to plant entries that are neither files,
// folders nor links.
void fifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// Every entry below a folder, links not followed: kind, permission bits and bytes or link
// target. Two equal snapshots mean nothing in the folder was touched.
std::map<QString, QByteArray> snapshot(const QString& root)
{
    std::map<QString, QByteArray> entries;
    // Without QDirIterator::FollowSymlinks the walk does not descend into linked folders, so a
    // link to the decoy is recorded only as a link.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &status);
        // The mode, written in octal, holds the file type and the permission bits, so a chmod
        // alone also changes the snapshot. Folders are described by their mode only.
        QByteArray description = QByteArray::number(status.st_mode, 8) + ':';
        if (S_ISLNK(status.st_mode)) {
            description += QFile::encodeName(QFile::symLinkTarget(path));
        } else if (S_ISREG(status.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            description += file.readAll();
        }
        // Keys are paths relative to the root with their leading slash kept, for example
        // "/nested/notes.txt", so snapshots of two different roots can be compared.
        entries[path.mid(root.size())] = description;
    }
    return entries;
}

class ClipPluginInstallStoreTest : public ::testing::Test
{
protected:
    // The Plugins folder itself is not created here; the store is only given its path. The decoy
    // holds two files and a relative link, which the hostile-package test re-snapshots after every
    // case.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        data = root.path() + "/data";
        plugins = data + "/Plugins";
        decoy = root.path() + "/decoy";
        writeFile(decoy + "/secret.txt", "keep me");
        writeFile(decoy + "/nested/notes.txt", "and me");
        link("secret.txt", decoy + "/to-secret");
        store = std::make_unique<ClipPluginInstallStore>(plugins);
    }

    // A package folder with a manifest and its module.
    QString package(const QString& name, const QJsonObject& manifest)
    {
        // Packages live under "packages/<name>", beside the decoy and outside Plugins.
        const QString folder = root.path() + "/packages/" + name;
        writeFile(folder + "/plugin.json", QJsonDocument(manifest).toJson());
        const QString module = manifest.value("entrypoint").toObject().value("path").toString();
        // The module file is written only for a plain relative path inside the folder. Climbing,
        // absolute, empty and "." paths get no module, so the store must refuse those packages on
        // its own.
        if (!module.isEmpty() && !module.contains("..") && !module.startsWith('/')
            && module != ".") {
            // The explicit length keeps the leading NUL byte, which a plain string literal would
            // cut off.
            writeFile(folder + "/" + module, QByteArray("\0asm", 4));
        }
        return folder;
    }

    QString installedFolder(const QString& id) const
    {
        // An installed copy is named after the manifest id, not after the package folder's name.
        return plugins + "/" + id + ".brevantaplugin";
    }

    QStringList pluginsEntries() const
    {
        // Lists hidden and system entries too, sorted by name, so leftover temporary folders would
        // show up in comparisons.
        return QDir(plugins).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    QStringList installedNames() const
    {
        QStringList names;
        // Names are returned in the store's own list order, which the listing test checks.
        for (const auto& manifest : store->installedExternalManifests()) {
            names.append(manifest.name);
        }
        return names;
    }

    QTemporaryDir root;
    QString data;
    QString plugins;
    QString decoy;
    std::unique_ptr<ClipPluginInstallStore> store;
};

// The package folder "word-count" differs from the id on purpose, to show the installed name comes
// from the manifest.
TEST_F(ClipPluginInstallStoreTest, InstallsAValidPackageOfAnyFolderName)
{
    QSignalSpy listed(store.get(), &ClipPluginInstallStore::installedExternalManifestsChanged);
    const QString folder = package("word-count", manifestJson("org.example.words"));
    writeFile(folder + "/assets/readme.txt", "hello");
    // A relative link inside the package, used to check that links are copied as links.
    link("assets/readme.txt", folder + "/readme-link");

    store->installPluginPackage(folder);

    EXPECT_EQ(store->statusMessage(),
        QString("Installed Word Count. External execution is not enabled yet."));
    EXPECT_EQ(pluginsEntries(), QStringList { "org.example.words.brevantaplugin" });
    const QString installed = installedFolder("org.example.words");
    // The copy holds as many entries as the package, including the link.
    EXPECT_EQ(snapshot(installed).size(), snapshot(folder).size());
    // The copied relative link resolves inside the installed copy, not back into the package.
    EXPECT_EQ(QFile::symLinkTarget(installed + "/readme-link"), installed + "/assets/readme.txt");
    // Installed files must not be readable by group or others.
    EXPECT_FALSE(QFileInfo(installed + "/assets/readme.txt").permissions()
        & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_EQ(installedNames(), QStringList { "Word Count" });
    // A single install emits the list-changed signal once.
    EXPECT_EQ(listed.count(), 1);
    ASSERT_TRUE(store->manifest("org.example.words"));
    EXPECT_EQ(store->manifest("org.example.words")->entrypoint.wasmPath(), QString("main.wasm"));

    // Installing the same package again leaves one copy, with the package's current files.
    writeFile(folder + "/main.wasm", QByteArray("\0asm-v2", 7));
    store->installPluginPackage(folder);
    EXPECT_TRUE(store->statusMessage()->startsWith("Installed "));
    EXPECT_EQ(pluginsEntries(), QStringList { "org.example.words.brevantaplugin" });
    QFile module(installed + "/main.wasm");
    ASSERT_TRUE(module.open(QIODevice::ReadOnly));
    EXPECT_EQ(module.readAll(), QByteArray("\0asm-v2", 7));
}

TEST_F(ClipPluginInstallStoreTest, RefusalsNameTheirReason)
{
    // Both helpers take the object by value, so `good` stays unchanged for the next case.
    auto with = [](QJsonObject object, const char* key, QJsonValue value) {
        object[key] = value;
        return object;
    };
    auto without = [](QJsonObject object, const char* key) {
        object.remove(key);
        return object;
    };
    const QJsonObject good = manifestJson("org.example.ok");
    // An id that a built-in plugin uses, which external packages may not take.
    const QString imageOCR = builtInPluginID(BuiltInClipPlugin::imageOCR);

    const struct
    {
        const char* what;
        std::function<QString()> makePackage;
        QString message; // after "Plugin install failed: "; only the start for decoder texts
    } cases[] = {
        { "a plain file",
            [&] {
                // A regular file named like a package is refused just like a path where nothing
                // exists.
                writeFile(root.path() + "/packages/file.brevantaplugin", "{}");
                return root.path() + "/packages/file.brevantaplugin";
            },
            "Choose an unpacked .brevantaplugin folder." },
        { "nothing there", [&] { return root.path() + "/packages/missing"; },
            "Choose an unpacked .brevantaplugin folder." },
        { "schema 2 is tested before a blank id",
            [&] { return package("s2", with(with(good, "schemaVersion", 2), "id", " ")); },
            "This plugin schema is not supported." },
        { "a missing key is the decoder's error",
            [&] { return package("nokey", without(good, "permissions")); }, "plugin.json" },
        { "id of spaces", [&] { return package("blank", with(good, "id", "  \n")); },
            "plugin.json is missing required fields." },
        { "blank name", [&] { return package("noname", with(good, "name", " ")); },
            "plugin.json is missing required fields." },
        { "reserved id", [&] { return package("reserved", with(good, "id", imageOCR)); },
            "That plugin ID is reserved by a built-in plugin." },
        { "built-in entrypoint",
            [&] {
                return package(
                    "builtin", with(good, "entrypoint", QJsonObject { { "kind", "builtin" } }));
            },
            "Only WASM external plugins are supported." },
        { "no manifest",
            [&] {
                QDir().mkpath(root.path() + "/packages/empty");
                return root.path() + "/packages/empty";
            },
            "Could not read \"plugin.json\"" },
        { "module not there",
            [&] {
                const QString folder = package("nomodule", good);
                QFile::remove(folder + "/main.wasm");
                return folder;
            },
            "The declared WASM entrypoint was not found." },
    };
    // The same store handles every case in turn. Each case must fail and leave Plugins empty, so
    // no case can rely on an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->installPluginPackage(c.makePackage());
        ASSERT_TRUE(store->statusMessage());
        EXPECT_TRUE(store->statusMessage()->startsWith(kFailed + c.message))
            << qPrintable(*store->statusMessage());
        // Printing the entries makes a leftover copy or temporary folder visible in the failure
        // message.
        EXPECT_TRUE(pluginsEntries().isEmpty()) << qPrintable(pluginsEntries().join(", "));
    }
}

// The cases run in order on one store and build on each other: the first installs
// org.example.dirlink, and most later cases must leave that copy as the only entry.
TEST_F(ClipPluginInstallStoreTest, HostilePackagesTouchNothingOutsidePlugins)
{
    // Taken once, so every case is compared against the decoy as it was before any install.
    const auto decoyBefore = snapshot(decoy);
    auto withModule = [](const QString& id, const QString& module) {
        return manifestJson(id, "Hostile", module);
    };
    const QString invalid = "plugin.json is missing required fields.";
    const QString missing = "The declared WASM entrypoint was not found.";

    const struct
    {
        const char* what;
        std::function<QString()> makePackage;
        // Empty: the install succeeds.
        QString message;
        // What Plugins holds afterwards.
        QStringList entries;
    } cases[] = {
        { "a link to a folder outside is copied as a link",
            [&] {
                // An absolute link to the whole decoy folder. The install must copy it as a link,
                // and the next case replaces the copy without reaching through the link.
                const QString folder = package("dirlink", manifestJson("org.example.dirlink"));
                link(decoy, folder + "/outside");
                return folder;
            },
            {}, { "org.example.dirlink.brevantaplugin" } },
        // Removing the copy with its link must not reach through it.
        { "the same package replaced over that link",
            [&] { return root.path() + "/packages/dirlink"; }, {},
            { "org.example.dirlink.brevantaplugin" } },
        { "a module that is a link to a file outside",
            [&] {
                // The module file is swapped for a link to the decoy's secret, so the module
                // exists only as a link leading outside.
                const QString folder = package("modlink", withModule("org.example.ml", "m.wasm"));
                QFile::remove(folder + "/m.wasm");
                link(decoy + "/secret.txt", folder + "/m.wasm");
                return folder;
            },
            missing, { "org.example.dirlink.brevantaplugin" } },
        { "a module path climbing out",
            [&] { return package("climb", withModule("org.example.c", "../../decoy/secret.txt")); },
            missing, { "org.example.dirlink.brevantaplugin" } },
        { "an absolute module path",
            [&] { return package("abs", withModule("org.example.a", decoy + "/secret.txt")); },
            missing, { "org.example.dirlink.brevantaplugin" } },
        { "an empty module path names the package itself",
            [&] { return package("empty", withModule("org.example.e", "")); }, missing,
            { "org.example.dirlink.brevantaplugin" } },
        { "a module path of a dot",
            [&] { return package("dot", withModule("org.example.d", ".")); }, missing,
            { "org.example.dirlink.brevantaplugin" } },
        { "a FIFO in the package",
            [&] {
                // A pipe nested in a subfolder; the expected message names it by its path relative
                // to the package.
                const QString folder = package("fifo", manifestJson("org.example.fifo"));
                fifo(folder + "/zz/pipe");
                return folder;
            },
            "The package holds \"zz/pipe\", a pipe, socket or device file, which cannot be "
            "installed.",
            { "org.example.dirlink.brevantaplugin" } },
        { "a replacement that fails half way keeps the installed copy",
            [&] {
                // Same id as the installed copy. "aaa/first.bin" sits beside a pipe under "zzz",
                // and afterwards the copy must hold no "aaa" and keep its main.wasm and link.
                const QString folder = package("dirlink-v2", manifestJson("org.example.dirlink"));
                writeFile(folder + "/aaa/first.bin", "copied before the failure");
                fifo(folder + "/zzz/pipe");
                return folder;
            },
            "The package holds \"zzz/pipe\", a pipe, socket or device file, which cannot be "
            "installed.",
            { "org.example.dirlink.brevantaplugin" } },
        { "plugin.json that is a FIFO",
            [&] {
                // A package whose manifest is a pipe. Opening it for reading could block, so the
                // store must refuse it as not a regular file.
                const QString folder = root.path() + "/packages/fifojson";
                fifo(folder + "/plugin.json");
                return folder;
            },
            "plugin.json is not a regular file.", { "org.example.dirlink.brevantaplugin" } },
        { "plugin.json that is a link outside",
            [&] {
                const QString folder = root.path() + "/packages/jsonlink";
                // "decoy/../elsewhere" resolves to a sibling of the decoy, so the decoy snapshot
                // is unaffected while the link still points outside the package.
                writeFile(decoy + "/../elsewhere/plugin.json",
                    QJsonDocument(manifestJson("org.example.jl")).toJson());
                link(decoy + "/../elsewhere/plugin.json", folder + "/plugin.json");
                writeFile(folder + "/main.wasm", "x");
                return folder;
            },
            "Could not read \"plugin.json\"", { "org.example.dirlink.brevantaplugin" } },
        { "id with a slash", [&] { return package("slash", manifestJson("../../decoy")); }, invalid,
            { "org.example.dirlink.brevantaplugin" } },
        { "id with a backslash", [&] { return package("bslash", manifestJson("a\\b")); }, invalid,
            { "org.example.dirlink.brevantaplugin" } },
        { "id of two dots", [&] { return package("dots", manifestJson("..")); }, invalid,
            { "org.example.dirlink.brevantaplugin" } },
        { "id of one dot", [&] { return package("onedot", manifestJson(".")); }, invalid,
            { "org.example.dirlink.brevantaplugin" } },
        { "id cut short by a NUL",
            [&] { return package("nul", manifestJson(QString("..") + QChar(0) + "x")); }, invalid,
            { "org.example.dirlink.brevantaplugin" } },
        { "id with a control character",
            [&] { return package("ctl", manifestJson(QString("a") + QChar(0x1b) + "b")); }, invalid,
            { "org.example.dirlink.brevantaplugin" } },
        { "a hidden id", [&] { return package("hidden", manifestJson(".sneaky")); }, invalid,
            { "org.example.dirlink.brevantaplugin" } },
        { "the installed copy itself", [&] { return installedFolder("org.example.dirlink"); }, {},
            { "org.example.dirlink.brevantaplugin" } },
        { "a folder inside the installed copy",
            [&] {
                // Writes a package straight into the installed copy. Installing from inside
                // Plugins must be refused, even when the id matches the copy that holds the
                // folder.
                const QString inner = installedFolder("org.example.dirlink") + "/inner";
                writeFile(inner + "/plugin.json",
                    QJsonDocument(manifestJson("org.example.dirlink")).toJson());
                writeFile(inner + "/main.wasm", "x");
                return inner;
            },
            "Choose an unpacked .brevantaplugin folder.",
            { "org.example.dirlink.brevantaplugin" } },
        { "a package holding the Plugins folder",
            [&] {
                // The data folder becomes a package that holds Plugins. Copying it would copy
                // Plugins into itself.
                writeFile(
                    data + "/plugin.json", QJsonDocument(manifestJson("org.x.data")).toJson());
                writeFile(data + "/main.wasm", "x");
                return data;
            },
            "The chosen folder holds the Plugins folder itself; choose the plugin's own folder.",
            { "org.example.dirlink.brevantaplugin" } },
        { "the Plugins folder itself", [&] { return plugins; },
            "The chosen folder holds the Plugins folder itself; choose the plugin's own folder.",
            { "org.example.dirlink.brevantaplugin" } },
        { "an installed folder that is a link to the decoy is replaced, not entered",
            [&] {
                // Plants a link at the exact path the install will use. The install must put a
                // real folder there and leave the decoy as it was.
                link(decoy, installedFolder("org.example.planted"));
                return package("planted", manifestJson("org.example.planted"));
            },
            {}, { "org.example.dirlink.brevantaplugin", "org.example.planted.brevantaplugin" } },
    };

    // After every case, Plugins must hold exactly the expected entries and the decoy must match
    // its first snapshot.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->installPluginPackage(c.makePackage());
        ASSERT_TRUE(store->statusMessage());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(store->statusMessage()->startsWith("Installed "))
                << qPrintable(*store->statusMessage());
        } else {
            EXPECT_TRUE(store->statusMessage()->startsWith(kFailed + c.message))
                << qPrintable(*store->statusMessage());
        }
        // No half-built or replaced copy is left behind, and the decoy is as it was.
        EXPECT_EQ(pluginsEntries(), c.entries);
        EXPECT_EQ(snapshot(decoy), decoyBefore);
    }
    // After all the cases, the first install's outside link, its module and the absence of the
    // failed copy's "aaa" show that no later case altered it.
    EXPECT_TRUE(QFileInfo(installedFolder("org.example.dirlink") + "/outside").isSymLink());
    EXPECT_TRUE(QFileInfo(installedFolder("org.example.dirlink") + "/main.wasm").isFile());
    EXPECT_FALSE(QFileInfo::exists(installedFolder("org.example.dirlink") + "/aaa"));
    // The planted link has been replaced by a real folder.
    EXPECT_FALSE(QFileInfo(installedFolder("org.example.planted")).isSymLink());
}

// Checks one failed replacement on its own: the old copy stays byte for byte, and so does its
// listing.
TEST_F(ClipPluginInstallStoreTest, AFailedReplacementKeepsTheOldInstall)
{
    const QString v1 = package("v1", manifestJson("org.example.keep", "Keeper"));
    store->installPluginPackage(v1);
    const QString installed = installedFolder("org.example.keep");
    const auto before = snapshot(installed);

    // The second version fails part way through its copy.
    const QString v2 = package("v2", manifestJson("org.example.keep", "Keeper 2"));
    writeFile(v2 + "/aaa/first.bin", "copied before the failure");
    // The pipe makes the copy of v2 fail after its other files may already have been copied.
    fifo(v2 + "/zzz/pipe");
    store->installPluginPackage(v2);

    EXPECT_TRUE(store->statusMessage()->startsWith(kFailed));
    EXPECT_EQ(snapshot(installed), before);
    EXPECT_EQ(pluginsEntries(), QStringList { "org.example.keep.brevantaplugin" });
    // The listing still shows the first version's name.
    EXPECT_EQ(installedNames(), QStringList { "Keeper" });
}

TEST_F(ClipPluginInstallStoreTest, ListingAndLookUp)
{
    // Put in place by hand: only sound WebAssembly packages are listed, sorted by name.
    auto place = [&](const QString& folder, const QJsonObject& manifest, bool module = true) {
        writeFile(plugins + "/" + folder + "/plugin.json", QJsonDocument(manifest).toJson());
        if (module) {
            writeFile(plugins + "/" + folder + "/main.wasm", "x");
        }
    };
    place("b.brevantaplugin", manifestJson("org.b", "beta"));
    place("a.brevantaplugin", manifestJson("org.a", "Alpha"));
    place("c2.brevantaplugin", manifestJson("org.c2", "Same"));
    place("c1.brevantaplugin", manifestJson("org.c1", "Same"));
    place("nomodule.brevantaplugin", manifestJson("org.n", "No Module"), false);
    QJsonObject builtin = manifestJson("org.bi", "Built In");
    builtin["entrypoint"] = QJsonObject { { "kind", "builtin" } };
    place("builtin.brevantaplugin", builtin);
    // A module path that climbs into another package's folder must keep this entry off the list.
    place(
        "escape.brevantaplugin", manifestJson("org.e", "Escape", "../a.brevantaplugin/main.wasm"));
    // A hidden folder, a stray file and a link to a valid package are all left off the list.
    place(".hidden", manifestJson("org.h", "Hidden"));
    writeFile(plugins + "/stray-file", "x");
    link(plugins + "/a.brevantaplugin", plugins + "/linked.brevantaplugin");

    store->refresh();
    // Sorting ignores case, so "beta" falls between "Alpha" and "Same". Ties come out c1 before
    // c2, which matches both their ids and their folder names.
    EXPECT_EQ(installedNames(), (QStringList { "Alpha", "beta", "Same", "Same" }));
    EXPECT_EQ(store->installedExternalManifests()[2].id, "org.c1");
    EXPECT_EQ(store->installedExternalManifests()[3].id, "org.c2");

    const QString imageOCR = builtInPluginID(BuiltInClipPlugin::imageOCR);
    // Lookup also answers built-in ids with their built-in manifest.
    EXPECT_EQ(store->manifest(imageOCR), builtInManifest(BuiltInClipPlugin::imageOCR));
    EXPECT_EQ(store->manifest("org.b")->name, "beta");
    EXPECT_FALSE(store->manifest("org.n"));
    // Lookup compares ids exactly, so a different letter case finds nothing.
    EXPECT_FALSE(store->manifest("ORG.B"));

    // The list is read at construction.
    ClipPluginInstallStore fresh(plugins);
    EXPECT_EQ(fresh.installedExternalManifests(), store->installedExternalManifests());
    EXPECT_FALSE(fresh.statusMessage());
}

} // namespace
