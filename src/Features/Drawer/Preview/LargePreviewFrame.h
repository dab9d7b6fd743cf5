#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The content of a preview window: a header with the title on the left and a short fact on
// the right (a picture's size, a file's extension), over a framed area holding body.
class LargePreviewFrame : public QWidget
{
    Q_OBJECT

public:
    LargePreviewFrame(
        const QString& title, const QString& trailing, QWidget* body, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString trailingText() const { return m_trailing; }
    QWidget* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_trailing;
    QWidget* m_body;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_trailingLabel = nullptr;
};
