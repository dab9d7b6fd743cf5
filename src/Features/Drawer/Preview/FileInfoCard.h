#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QWidget>

// What the preview shows of a file it has no viewer for: the desktop theme's icon for the
// file's type, its name, size, type and modification time, and under them an optional note
// (why there is no preview, or that one is being prepared).
class FileInfoCard : public QWidget
{
    Q_OBJECT

public:
    struct Facts
    {
        QString name;
        qint64 size = 0;
        QString typeName;
        QString iconName;
        QString genericIconName;
        QDateTime modified;
        // A line under the facts, wrapped to the card's width; a problem is drawn in the
        // warning colour.
        QString note;
        bool noteIsProblem = false;
    };

    explicit FileInfoCard(Facts facts, QWidget* parent = nullptr);

    const Facts& facts() const { return m_facts; }
    // The lines under the name: "12.3 KB · PDF document" and the modification time.
    QString detailLine() const;
    QString modifiedLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Facts m_facts;
    QIcon m_icon;
};
