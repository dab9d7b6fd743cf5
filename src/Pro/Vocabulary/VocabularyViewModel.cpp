/*
 * Keeps the filtered list of vocabulary items and the last delete's message. It reads the store
 * again and emits itemsChanged whenever the search text changes, a delete succeeds, or the watched
 * file or its folder changes. Each file event first re-adds the watch paths and then rereads.
 */
#include "Pro/Vocabulary/VocabularyViewModel.h"

#include "Pro/Vocabulary/VocabularyStore.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString comparable(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

VocabularyViewModel::VocabularyViewModel(VocabularyStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // The store replaces the file whole (write aside, then rename), so the folder is watched
    // too: a renamed-over file is a new file the watcher must be told about again.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        watch();
        refresh();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watch();
        refresh();
    });
    watch();
    refresh();
}

void VocabularyViewModel::watch()
{
    const QFileInfo file(m_store.filePath());
    const QString folder = file.absolutePath();
    // Each path is checked against the watched list so that a repeated event does not add it
    // twice. A missing file or folder is not watched until a later event finds it.
    if (QDir(folder).exists() && !m_watcher.directories().contains(folder)) {
        m_watcher.addPath(folder);
    }
    if (file.exists() && !m_watcher.files().contains(file.absoluteFilePath())) {
        m_watcher.addPath(file.absoluteFilePath());
    }
}

void VocabularyViewModel::setSearchText(const QString& text)
{
    m_searchText = text;
    refresh();
}

bool VocabularyViewModel::matches(const VocabularyItem& item, const QString& query)
{
    if (query.isEmpty()) {
        return true;
    }
    // The query is compared as given, so callers lower-case it. normalizedText is compared without
    // lower-casing, while sourceText and sourceApp are lower-cased first. Both sides go to NFC, so
    // a decomposed "é" in the query matches a composed one in the source text.
    const QString wanted = comparable(query);
    return comparable(item.normalizedText).contains(wanted)
        || comparable(item.sourceText.toLower()).contains(wanted)
        || (item.sourceApp && comparable(item.sourceApp->toLower()).contains(wanted));
}

void VocabularyViewModel::refresh()
{
    const QString query = m_searchText.trimmed().toLower();
    QList<VocabularyItem> kept;
    for (const VocabularyItem& item : m_store.allItems()) {
        if (matches(item, query)) {
            kept.append(item);
        }
    }
    // The list is replaced whole, and itemsChanged is emitted on every call, even when nothing
    // changed.
    m_items = std::move(kept);
    Q_EMIT itemsChanged();
}

void VocabularyViewModel::remove(const VocabularyItem& item)
{
    const auto removed = m_store.remove(item.id);
    // On success the list is reread before the message is set, so itemsChanged arrives before
    // statusMessageChanged. On failure the list is left as it was.
    if (removed.ok()) {
        refresh();
        m_statusMessage = QStringLiteral("Deleted from vocabulary.");
    } else {
        m_statusMessage = QStringLiteral("Delete failed: ") + removed.error();
    }
    Q_EMIT statusMessageChanged();
}
