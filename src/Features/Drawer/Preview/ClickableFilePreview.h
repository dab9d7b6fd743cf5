#pragma once

#include <QAbstractButton>
#include <QUrl>

class FilePreview;
class PreviewBadge;

// A copied file's preview in the pane, with the badge in its corner; the whole area takes
// clicks and opens the file in the document window.
class ClickableFilePreview : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int badgeMargin = 14;

    ClickableFilePreview(const QUrl& url, const QString& title, QWidget* parent = nullptr);

    FilePreview* filePreview() const { return m_preview; }
    PreviewBadge* badge() const { return m_badge; }
    QUrl url() const { return m_url; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QUrl m_url;
    QString m_title;
    FilePreview* m_preview = nullptr;
    PreviewBadge* m_badge = nullptr;
};
