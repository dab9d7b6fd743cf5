#pragma once

#include <QString>
#include <QWidget>

// A centred symbol over a title and a one-line description: what the content area shows when
// there is nothing to preview.
class PreviewPlaceholder : public QWidget
{
    Q_OBJECT

public:
    PreviewPlaceholder(const QString& symbolName, const QString& title, const QString& description,
        QWidget* parent = nullptr);

    // "Preview unavailable" with the crossed-out eye, for a clip whose content cannot be shown.
    static PreviewPlaceholder* unavailable(const QString& description, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString description() const { return m_description; }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_description;
};
