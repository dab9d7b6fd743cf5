/*
 * Builds the real clipboard monitor over files in a temporary folder, with in-memory settings and
 * a double for the clipboard, and gives tests two ways to seed the history: insert only writes to
 * the repository, while add also refreshes the monitor's list.
 */
#pragma once

#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11KeystrokeSender.h"
#include "Pro/ProActionRuntime.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Support/FakeClipboard.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Utils/TechTheme.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The real monitor over a temporary SQLite file and payload folder, with a clipboard double
// (nothing here is about the X clipboard) and the settings in memory. Clips are put straight
// into the repository, newest last, and (add) the monitor's list refreshed.
struct DrawerTestFixture
{
    // The theme default is seeded before the settings store is made, so the store reads
    // glassNight; TechTheme's source then reads that store through this fixture.
    DrawerTestFixture()
    {
        defaults.seed(QStringLiteral("visual_theme"), QStringLiteral("glassNight"));
        settings = std::make_unique<SettingsStore>(defaults, credentials, QStringList {});
        TechTheme::setThemeSource([this] { return settings->visualTheme(); });
        monitor = std::make_unique<ClipboardMonitorService>(*settings,
            std::make_unique<ClipRepository>(dir.filePath(QStringLiteral("clips.sqlite"))),
            std::make_unique<PayloadStore>(dir.filePath(QStringLiteral("payloads"))),
            std::make_unique<ClipboardParser>(),
            std::make_unique<ProActionRuntime>(*settings, vocabulary), clipboard, activeWindow,
            keystrokes);
    }
    // The monitor is destroyed first, while the theme source still works; clearing the source
    // afterwards leaves TechTheme no lambda pointing into the destroyed fixture.
    ~DrawerTestFixture()
    {
        monitor.reset();
        TechTheme::setThemeSource({});
    }

    ClipItem add(ClipType type, const QString& text, std::optional<QString> sourceApp = {})
    {
        ClipItem clip = insert(type, text, std::move(sourceApp));
        monitor->refresh();
        return clip;
    }

    // Stores the clip without refreshing the list.
    ClipItem insert(ClipType type, const QString& text, std::optional<QString> sourceApp = {})
    {
        ClipItem clip;
        clip.id = ClipItem::newId();
        // Each call adds 0.001 more than the last, so clips inserted within one clock tick still
        // sort in insertion order, newest last.
        clip.createdAt = ClipItem::now() + (++m_counter) * 0.001;
        clip.type = type;
        clip.plainText = text;
        clip.sourceApp = std::move(sourceApp);
        // The counter zero-padded to 64 characters (the third clip gets 61 zeros then "003") gives
        // every clip of one fixture its own hash.
        clip.contentHash = QString::number(m_counter).rightJustified(64, QLatin1Char('0'));
        const auto inserted = monitor->repository().insert(clip);
        EXPECT_TRUE(inserted.ok());
        return clip;
    }

    // Declared first, so the vocabulary and monitor paths exist before those members are built and
    // are removed only after them.
    QTemporaryDir dir;
    VocabularyStore vocabulary { dir.filePath(QStringLiteral("vocabulary.json")) };
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    std::unique_ptr<SettingsStore> settings;
    FakeClipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
    std::unique_ptr<ClipboardMonitorService> monitor;

private:
    int m_counter = 0;
};
