#pragma once

#include "Features/Drawer/ClipRow.h"
#include "Features/Drawer/ClipThumbnailCache.h"
#include "Models/ClipItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <optional>

// The drawer's list as a model over the monitor's published clips, with the selection kept by
// clip id. Row texts are worked out when a row is first shown and kept while the clip stays
// the same, so a search over thousands of clips costs only the visible rows.
class ClipListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ClipIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        TimeRole,
        SystemImageRole,
        SelectedRole,
    };

    explicit ClipListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Lists exactly `clips`. A list that goes on from the rows listed now (the same ids in the
    // same order, then more) adds its further rows instead of starting over.
    void setClips(const QList<ClipItem>& clips);
    // The first rows of a list whose rest comes later (setClips). When the rows listed now begin
    // with the same clips, they stay, with the rows after them, until the rest arrives;
    // otherwise the list becomes those first rows.
    void setLeadingClips(const QList<ClipItem>& clips);
    const QList<ClipItem>& clips() const { return m_clips; }
    QStringList ids() const;
    int rowOf(const QString& id) const;

    // The listed ids as the selection rules read them, without copying them: a row's id and
    // an id's row, both without walking the list.
    struct Ids
    {
        const ClipListModel& model;
        qsizetype size() const { return model.m_clips.size(); }
        QString at(qsizetype row) const { return model.m_clips.at(row).id; }
        int indexOf(const QString& id) const { return model.rowOf(id); }
    };
    Ids idIndex() const { return Ids { *this }; }

    void setSelectedId(const std::optional<QString>& id);
    bool isSelected(int row) const;

    const ClipRow::Texts& texts(int row) const;
    ClipThumbnailCache& thumbnails() { return m_thumbnails; }

private:
    // How many leading rows `clips` has in common with the rows listed now.
    qsizetype leadingRowsKept(const QList<ClipItem>& clips) const;
    void refreshRows(const QList<ClipItem>& clips, qsizetype count);
    void replaceAll(const QList<ClipItem>& clips);

    QList<ClipItem> m_clips;
    QHash<QString, int> m_rows;
    std::optional<QString> m_selectedId;
    // Per clip id: the clip the texts were made from, and the texts.
    mutable QHash<QString, std::pair<ClipItem, ClipRow::Texts>> m_texts;
    ClipThumbnailCache m_thumbnails;
};
