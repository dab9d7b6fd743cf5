#include "Features/Drawer/ClipListModel.h"

ClipListModel::ClipListModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_thumbnails(QSize(ClipRow::thumbnailWidth * 2, ClipRow::thumbnailHeight * 2))
{
    connect(&m_thumbnails, &ClipThumbnailCache::thumbnailReady, this, [this](const QString& id) {
        const int row = rowOf(id);
        if (row >= 0) {
            Q_EMIT dataChanged(index(row), index(row));
        }
    });
}

int ClipListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_clips.size());
}

QVariant ClipListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_clips.size()) {
        return {};
    }
    const int row = index.row();
    switch (role) {
    case ClipIdRole:
        return m_clips.at(row).id;
    case Qt::DisplayRole:
    case TitleRole:
        return texts(row).title;
    case SubtitleRole:
        return texts(row).subtitle;
    case TimeRole:
        return texts(row).time;
    case SystemImageRole:
        return texts(row).systemImage;
    case SelectedRole:
        return isSelected(row);
    default:
        return {};
    }
}

void ClipListModel::setClips(const QList<ClipItem>& clips)
{
    // A new listing is when a payload file removed or rewritten since its row was painted
    // shows: the old picture must not outlive its file.
    m_thumbnails.revalidate();
    const qsizetype kept = leadingRowsKept(clips);
    if (kept < m_clips.size()) {
        replaceAll(clips);
        return;
    }
    refreshRows(clips, kept);
    if (clips.size() > kept) {
        // The rest of a list whose first rows are listed already: the rows shown, the scroll
        // position and the texts worked out stay as they are.
        beginInsertRows(QModelIndex(), static_cast<int>(kept), static_cast<int>(clips.size() - 1));
        m_clips.reserve(clips.size());
        m_rows.reserve(clips.size());
        for (qsizetype i = kept; i < clips.size(); ++i) {
            m_clips.append(clips.at(i));
            m_rows.insert(clips.at(i).id, static_cast<int>(i));
        }
        endInsertRows();
    }
}

void ClipListModel::setLeadingClips(const QList<ClipItem>& clips)
{
    const qsizetype kept = leadingRowsKept(clips);
    if (kept == clips.size()) {
        refreshRows(clips, kept);
        return;
    }
    setClips(clips);
}

qsizetype ClipListModel::leadingRowsKept(const QList<ClipItem>& clips) const
{
    const qsizetype common = std::min(clips.size(), m_clips.size());
    qsizetype same = 0;
    while (same < common && clips.at(same).id == m_clips.at(same).id) {
        ++same;
    }
    return same;
}

void ClipListModel::refreshRows(const QList<ClipItem>& clips, qsizetype count)
{
    // The same clips in the same order: only rows whose content changed repaint.
    for (qsizetype i = 0; i < count; ++i) {
        if (!(clips.at(i) == m_clips.at(i))) {
            m_clips[i] = clips.at(i);
            const int row = static_cast<int>(i);
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
}

void ClipListModel::replaceAll(const QList<ClipItem>& clips)
{
    beginResetModel();
    m_clips = clips;
    m_rows.clear();
    m_rows.reserve(m_clips.size());
    for (qsizetype i = 0; i < m_clips.size(); ++i) {
        m_rows.insert(m_clips.at(i).id, static_cast<int>(i));
    }
    // Texts of clips that left the list are dropped once they outnumber the list a lot, so
    // the cache stays about as large as the longest list seen recently.
    if (m_texts.size() > 4 * std::max<qsizetype>(m_clips.size(), 256)) {
        m_texts.clear();
    }
    endResetModel();
}

QStringList ClipListModel::ids() const
{
    QStringList result;
    result.reserve(m_clips.size());
    for (const ClipItem& clip : m_clips) {
        result << clip.id;
    }
    return result;
}

int ClipListModel::rowOf(const QString& id) const
{
    return m_rows.value(id, -1);
}

void ClipListModel::setSelectedId(const std::optional<QString>& id)
{
    const std::optional<QString> previous = m_selectedId;
    m_selectedId = id;
    for (const auto& changed : { previous, id }) {
        if (changed) {
            const int row = rowOf(*changed);
            if (row >= 0) {
                Q_EMIT dataChanged(index(row), index(row), { SelectedRole });
            }
        }
    }
}

bool ClipListModel::isSelected(int row) const
{
    return m_selectedId && row >= 0 && row < m_clips.size() && m_clips.at(row).id == *m_selectedId;
}

const ClipRow::Texts& ClipListModel::texts(int row) const
{
    const ClipItem& clip = m_clips.at(row);
    auto found = m_texts.find(clip.id);
    if (found == m_texts.end() || !(found->first == clip)) {
        found = m_texts.insert(clip.id, { clip, ClipRow::texts(clip) });
    }
    return found->second;
}
