/*
 * Tests must seed the fixture's defaults store before calling makeStore, because the store reads,
 * seeds and upgrades its values while it is being built. seedSettled is what keeps first-start
 * writes out of a test's change log. The value makers give each test exact control over the stored
 * kind. The stage helpers build stages that compare equal, and read stored lists back in run
 * order.
 */
#pragma once

#include "Settings/SettingsStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <memory>

// What the settings store's tests share: plugin ids and keys as stored, value makers, stage
// helpers, and a fixture over an in-memory defaults store and keyring.

inline const QString kImageOCR = QStringLiteral("com.tovrelgard.brevanta.builtin.image-ocr");
inline const QString kTranslate = QStringLiteral("com.tovrelgard.brevanta.builtin.translate-text");
inline const QString kRewrite = QStringLiteral("com.tovrelgard.brevanta.builtin.rewrite-text");
inline const QString kSummarize = QStringLiteral("com.tovrelgard.brevanta.builtin.summarize-text");
inline const QString kVocabulary
    = QStringLiteral("com.tovrelgard.brevanta.builtin.add-to-vocabulary");
inline const QString kStagesKey = QStringLiteral("post_capture_pipeline_stages");
inline const QString kLegacyKey = QStringLiteral("pro_ai_api_key");

// Each maker builds the variant with an explicitly named alternative. A test can therefore store a
// value of exactly the kind it wants to check, such as an integer where a double is read.
inline DefaultsValue str(const char* s)
{
    return DefaultsValue(std::in_place_type<QString>, QString::fromUtf8(s));
}
inline DefaultsValue integer(qint64 i)
{
    return DefaultsValue(std::in_place_type<qint64>, i);
}
inline DefaultsValue dbl(double d)
{
    return DefaultsValue(std::in_place_type<double>, d);
}
inline DefaultsValue boolean(bool b)
{
    return DefaultsValue(std::in_place_type<bool>, b);
}
inline DefaultsValue strings(const QStringList& l)
{
    return DefaultsValue(std::in_place_type<QStringList>, l);
}
inline DefaultsValue bytes(const QByteArray& b)
{
    return DefaultsValue(std::in_place_type<QByteArray>, b);
}

// Every field except id, plugin and order is fixed, so two stages built from the same arguments
// compare equal. The round-trip and update tests rely on this.
inline ClipPipelineStageConfiguration stage(
    const QString& id, const QString& pluginID, qint64 order)
{
    ClipPipelineStageConfiguration s;
    s.id = id;
    s.pluginID = pluginID;
    s.enabled = false;
    s.order = order;
    s.triggers = { ClipPipelineTrigger::postCapture };
    s.contentTypes = { QStringLiteral("text") };
    s.failurePolicy = QStringLiteral("continue");
    return s;
}

// A decode failure becomes nullopt, so a test can assert on it before dereferencing the list.
inline std::optional<QList<ClipPipelineStageConfiguration>> decodeStages(const QByteArray& bytes)
{
    auto decoded = ClipPipelineStageConfiguration::decodeList(bytes);
    if (!decoded.ok()) {
        return std::nullopt;
    }
    return decoded.value();
}

// Returns ids in the order the stages would run, which can differ from the order they are held in.
inline QStringList idsInRunOrder(const QList<ClipPipelineStageConfiguration>& stages)
{
    QStringList ids;
    for (const auto& s : ClipPipelineStageConfiguration::sortedForRun(stages)) {
        ids.append(s.id);
    }
    return ids;
}

// A store where neither of the first-start writes is due, so any write is the test's.
inline void seedSettledStore(InMemoryDefaultsStore& store)
{
    // The theme is stored under a current name, so the theme upgrade does not write. The stage
    // list must decode cleanly, or it would read as unusable.
    store.seed(QStringLiteral("visual_theme"), str("glassNight"));
    store.seed(kStagesKey,
        bytes(ClipPipelineStageConfiguration::encodeList(
            { stage(QStringLiteral("S1"), kImageOCR, 10) })));
}

inline QList<qint64> ordersInRunOrder(const QList<ClipPipelineStageConfiguration>& stages)
{
    QList<qint64> orders;
    for (const auto& s : ClipPipelineStageConfiguration::sortedForRun(stages)) {
        orders.append(s.order);
    }
    return orders;
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    // When nothing is stored, the preferred languages decide the translation target. A test that
    // needs another outcome passes its own list.
    std::unique_ptr<SettingsStore> makeStore(
        const QStringList& preferredLanguages = { QStringLiteral("en-US") })
    {
        return std::make_unique<SettingsStore>(defaults, credentials, preferredLanguages);
    }

    void seedSettled() { seedSettledStore(defaults); }

    // Every store a test builds shares these, so a store built later in the same test reads what
    // an earlier one wrote.
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
};
