/*
 * Checks the plugin manifest's JSON decoding and encoding, and the fixed manifests of the built-in
 * plugins. Each test passes bytes to ClipPluginManifest::fromJson, reads ok, error and value from
 * the result, and compares the decoded fields. Forms written by toJson and toJsonBytes are decoded
 * again, and the result must equal the manifest they came from. Failure cases start from the full
 * package manifest, change one key, and expect the error text to quote that key. The built-in test
 * walks a table in the order of allBuiltInClipPlugins and checks every mapping between the enum,
 * its raw string, its ID and its manifest.
 */
#include "Models/ClipPluginManifest.h"

#include "Models/BuiltInClipPlugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A complete package manifest as a plugin author writes it, keys in an unusual order and one
// key this program does not know.
const QByteArray packageManifest = R"({
    "permissions": ["readCurrentContent"],
    "id": "org.example.word-count",
    "schemaVersion": 1,
    "name": "Word Count",
    "version": "0.3.1",
    "author": "Example Ltd",
    "description": "Counts the words of copied text.",
    "homepage": "https://example.org",
    "entrypoint": { "kind": "wasm", "path": "module/count.wasm" },
    "triggers": ["manual", "postCapture", "scheduled"],
    "contentTypes": ["text", "html"]
})";

// Parses the raw manifest again on every call, so each test or case gets its own object to edit
// without affecting the others.
QJsonObject packageObject()
{
    return QJsonDocument::fromJson(packageManifest).object();
}

// Turns an edited object back into bytes, because fromJson takes bytes rather than an object.
QByteArray bytesOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

TEST(ClipPluginManifestTest, DecodesAPackageManifest)
{
    const auto decoded = ClipPluginManifest::fromJson(packageManifest);
    // The error text is streamed only when the assertion fails, so a failed decode reports its
    // reason.
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    const ClipPluginManifest& m = decoded.value();
    EXPECT_EQ(m.schemaVersion, 1);
    EXPECT_EQ(m.id, "org.example.word-count");
    EXPECT_EQ(m.name, "Word Count");
    EXPECT_EQ(m.version, "0.3.1");
    EXPECT_EQ(m.author, "Example Ltd");
    EXPECT_EQ(m.description, "Counts the words of copied text.");
    EXPECT_EQ(m.entrypoint, ClipPluginEntrypoint::wasm("module/count.wasm"));
    EXPECT_EQ(m.entrypoint.wasmPath(), QStringLiteral("module/count.wasm"));
    // The list is wrapped in parentheses so the commas inside the braces are not read as separate
    // macro arguments.
    EXPECT_EQ(m.triggers,
        (QList<ClipPipelineTrigger> { ClipPipelineTrigger::manual, ClipPipelineTrigger::postCapture,
            ClipPipelineTrigger::scheduled }));
    EXPECT_EQ(m.contentTypes, (QStringList { "text", "html" }));
    EXPECT_EQ(m.permissions, (QStringList { "readCurrentContent" }));

    // Written out and read back, it is the same manifest with the same ten keys.
    const QJsonObject written = m.toJson();
    // Eleven keys go in and ten come out. The unknown homepage key is not kept on decoding, so
    // only the ten known keys are written back.
    EXPECT_EQ(written.size(), 10);
    EXPECT_FALSE(written.contains("homepage"));
    // value() is read without checking ok, so this line relies on the written bytes decoding
    // successfully.
    EXPECT_EQ(ClipPluginManifest::fromJson(m.toJsonBytes()).value(), m);
}

TEST(ClipPluginManifestTest, BuiltinEntrypointIgnoresItsPath)
{
    QJsonObject object = packageObject();
    // A path placed next to the builtin kind is accepted but dropped, as the following checks
    // show.
    object["entrypoint"] = QJsonObject { { "kind", "builtin" }, { "path", "x.wasm" } };
    const auto decoded = ClipPluginManifest::fromJson(bytesOf(object));
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(decoded.value().entrypoint, ClipPluginEntrypoint::builtin());
    EXPECT_FALSE(decoded.value().entrypoint.wasmPath().has_value());
    // The written entrypoint holds only its kind, so the dropped path does not come back in the
    // file form.
    EXPECT_EQ(
        decoded.value().toJson()["entrypoint"].toObject(), (QJsonObject { { "kind", "builtin" } }));

    // A whole number written with a fraction part is still a whole number.
    object["schemaVersion"] = 1.0;
    EXPECT_EQ(ClipPluginManifest::fromJson(bytesOf(object)).value().schemaVersion, 1);
}

TEST(ClipPluginManifestTest, AnyMissingOrMistypedKeyFailsWithItsName)
{
    // Each case either removes a key or replaces its value, and names the key that the error must
    // quote. Faults inside the entrypoint object quote a dotted path such as entrypoint.kind.
    struct Case
    {
        const char* key;
        QJsonValue value; // Undefined: the key is removed
        const char* named;
    };
    // The first ten cases remove each required key in turn; the rest give a wrong type or value. A
    // string "1", a fraction 1.5 and 1e30, too large for an integer, all fail for schemaVersion,
    // while 1.0 passes in the test above. Kind and trigger strings are matched with case, so
    // "WASM" and "Manual" fail. A single bad element makes the whole array fail.
    const Case cases[] = {
        { "schemaVersion", QJsonValue::Undefined, "schemaVersion" },
        { "id", QJsonValue::Undefined, "id" },
        { "name", QJsonValue::Undefined, "name" },
        { "version", QJsonValue::Undefined, "version" },
        { "author", QJsonValue::Undefined, "author" },
        { "description", QJsonValue::Undefined, "description" },
        { "entrypoint", QJsonValue::Undefined, "entrypoint" },
        { "triggers", QJsonValue::Undefined, "triggers" },
        { "contentTypes", QJsonValue::Undefined, "contentTypes" },
        { "permissions", QJsonValue::Undefined, "permissions" },
        { "schemaVersion", "1", "schemaVersion" },
        { "schemaVersion", 1.5, "schemaVersion" },
        { "schemaVersion", 1e30, "schemaVersion" },
        { "id", 7, "id" },
        { "name", QJsonValue::Null, "name" },
        { "version", 1, "version" },
        { "description", QJsonArray { "x" }, "description" },
        { "entrypoint", "wasm", "entrypoint" },
        { "entrypoint", QJsonObject { { "kind", "WASM" }, { "path", "a.wasm" } },
            "entrypoint.kind" },
        { "entrypoint", QJsonObject { { "kind", "native" } }, "entrypoint.kind" },
        { "entrypoint", QJsonObject { { "path", "a.wasm" } }, "entrypoint.kind" },
        { "entrypoint", QJsonObject { { "kind", "wasm" } }, "entrypoint.path" },
        { "entrypoint", QJsonObject { { "kind", "wasm" }, { "path", 3 } }, "entrypoint.path" },
        { "triggers", "manual", "triggers" },
        { "triggers", QJsonArray { "manual", "Manual" }, "triggers" },
        { "triggers", QJsonArray { "onCopy" }, "triggers" },
        { "triggers", QJsonArray { 1 }, "triggers" },
        { "contentTypes", QJsonArray { "text", 2 }, "contentTypes" },
        { "permissions", QJsonObject {}, "permissions" },
    };
    for (const Case& c : cases) {
        QJsonObject object = packageObject();
        // A case with an Undefined value removes the key. Any other value replaces it, and that
        // includes an explicit null, as in the name case.
        if (c.value.isUndefined()) {
            object.remove(c.key);
        } else {
            object[c.key] = c.value;
        }
        const auto decoded = ClipPluginManifest::fromJson(bytesOf(object));
        // ASSERT inside the loop ends the test at the first case that decodes, printing its key
        // and the bytes that were accepted.
        ASSERT_FALSE(decoded.ok()) << c.key << " " << bytesOf(object).toStdString();
        // The name is searched together with its quotes. So a case expecting "entrypoint.kind" is
        // not satisfied by an error that quotes only "entrypoint", and the reverse holds too.
        EXPECT_TRUE(decoded.error().contains(QStringLiteral("\"%1\"").arg(c.named)))
            << decoded.error().toStdString();
    }
}

TEST(ClipPluginManifestTest, BytesThatAreNoJsonObjectFail)
{
    // Empty bytes, truncated JSON, a top-level array and a top-level string must all fail, each
    // with some error text.
    for (const QByteArray& bytes :
        { QByteArray(), QByteArray("{\"id\": "), QByteArray("[]"), QByteArray("\"plugin\"") }) {
        const auto decoded = ClipPluginManifest::fromJson(bytes);
        EXPECT_FALSE(decoded.ok()) << bytes.toStdString();
        // Fails if decoding succeeded or if the error text is empty, so every rejection carries a
        // message.
        EXPECT_FALSE(decoded.ok() || decoded.error().isEmpty());
    }
}

TEST(BuiltInClipPluginTest, FixedManifestsInCaseOrder)
{
    // Rows follow the order in which the built-in plugins are listed. Each row gives the raw
    // value, the ID and the fields that differ between plugins.
    const struct
    {
        BuiltInClipPlugin plugin;
        const char* raw;
        const char* id;
        const char* name;
        const char* description;
        QStringList contentTypes;
        QStringList permissions;
    } table[] = {
        { BuiltInClipPlugin::imageOCR, "imageOCR", "com.tovrelgard.brevanta.builtin.image-ocr",
            "Image OCR", "Extract text from copied images.", { "image" },
            { "readCurrentContent", "writeDerivedContent", "showBanner" } },
        { BuiltInClipPlugin::translateText, "translateText",
            "com.tovrelgard.brevanta.builtin.translate-text", "Translate Text",
            "Translate text using the configured AI provider.", { "text", "html", "rtf" },
            { "readCurrentContent", "writeDerivedContent", "showBanner" } },
        { BuiltInClipPlugin::rewriteText, "rewriteText",
            "com.tovrelgard.brevanta.builtin.rewrite-text", "Rewrite Text",
            "Rewrite copied text with the configured AI provider.", { "text", "html", "rtf" },
            { "readCurrentContent", "writeDerivedContent", "showBanner" } },
        { BuiltInClipPlugin::summarizeText, "summarizeText",
            "com.tovrelgard.brevanta.builtin.summarize-text", "Summarize Text",
            "Summarize copied text with the configured AI provider.", { "text", "html", "rtf" },
            { "readCurrentContent", "writeDerivedContent", "showBanner" } },
        { BuiltInClipPlugin::addToVocabulary, "addToVocabulary",
            "com.tovrelgard.brevanta.builtin.add-to-vocabulary", "Add to Vocabulary",
            "Save the current text into the local vocabulary list.", { "text", "html", "rtf" },
            { "readCurrentContent", "storePluginData", "showBanner" } },
    };
    const QList<ClipPluginManifest>& manifests = builtInClipPluginManifests();
    // Both lists must hold exactly five entries, so a plugin added without a matching row here
    // fails the test.
    ASSERT_EQ(manifests.size(), 5);
    ASSERT_EQ(allBuiltInClipPlugins.size(), 5u);
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        // Index i ties the table row, allBuiltInClipPlugins and the manifest list together, so
        // their order is checked as well as their content.
        EXPECT_EQ(allBuiltInClipPlugins[i], row.plugin);
        const ClipPluginManifest& m = builtInManifest(row.plugin);
        EXPECT_EQ(manifests.at(static_cast<qsizetype>(i)), m);
        // Each mapping is checked in both directions: enum to raw value and back, and enum to ID
        // and back.
        EXPECT_EQ(rawValue(row.plugin), row.raw);
        EXPECT_EQ(builtInClipPluginFromRawValue(row.raw), row.plugin);
        EXPECT_EQ(builtInPluginID(row.plugin), row.id);
        EXPECT_EQ(builtInClipPluginForID(row.id), row.plugin);
        EXPECT_EQ(m.id, row.id);
        EXPECT_EQ(m.name, row.name);
        EXPECT_EQ(m.description, row.description);
        EXPECT_EQ(m.contentTypes, row.contentTypes);
        EXPECT_EQ(m.permissions, row.permissions);
        // These fields are the same in every built-in manifest.
        EXPECT_EQ(m.schemaVersion, 1);
        EXPECT_EQ(m.version, "1.0.0");
        EXPECT_EQ(m.author, "Tovrelgard");
        EXPECT_EQ(m.entrypoint, ClipPluginEntrypoint::builtin());
        EXPECT_EQ(m.triggers,
            (QList<ClipPipelineTrigger> {
                ClipPipelineTrigger::postCapture, ClipPipelineTrigger::manual }));
        // The built-in manifests survive their own file form.
        EXPECT_EQ(ClipPluginManifest::fromJson(m.toJsonBytes()).value(), m);
    }
    // Reverse lookups are case-sensitive. A known ID or raw value written with different letter
    // case finds nothing.
    EXPECT_FALSE(builtInClipPluginForID("com.tovrelgard.brevanta.builtin.IMAGE-OCR"));
    EXPECT_FALSE(builtInClipPluginFromRawValue("ImageOCR"));
}

} // namespace
