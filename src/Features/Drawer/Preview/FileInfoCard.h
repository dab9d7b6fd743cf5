#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QWidget>

class QTextLayout;

// What the preview shows of a file it has no viewer for: the desktop theme's icon for the
// file's type, its name, size, type and modification time.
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
    };

    explicit FileInfoCard(Facts facts, QWidget* parent = nullptr);

    const Facts& facts() const { return m_facts; }
    // The lines under the name: "12.3 KB · PDF document" and the modification time.
    QString detailLine() const;
    QString modifiedLine() const;
    // A line under the facts saying why the file is not shown (empty: none).
    QString note() const { return m_note; }
    void setNote(const QString& note);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Breaks the note into centred lines of width.
    static void layOutNote(QTextLayout& layout, int width);

    Facts m_facts;
    QIcon m_icon;
    QString m_note;
};
