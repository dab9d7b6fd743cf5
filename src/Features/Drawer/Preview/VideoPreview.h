#pragma once

#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Render/RenderCancel.h"

#include <QImage>
#include <QWidget>

class QStackedLayout;

// A video file's preview: its first frame, read by the renderer for a preview worker. In the
// document window (interactive) the frame gives way to the player once the file has proved
// decodable. A file that cannot be decoded shows the file's card with a line saying why. Until the
// frame is in, the view is empty.
class VideoPreview : public QWidget
{
    Q_OBJECT

public:
    enum class State { reading, frame, player, card };

    VideoPreview(const QString& path, FileInfoCard::Facts facts, bool interactive,
        QWidget* parent = nullptr);
    // Stops the read and, for the pane's preview, pauses the players: the selection moved on.
    ~VideoPreview() override;

    // The accepted video kinds, by lower-case file extension.
    static bool handles(const QString& extension);
    // The card's line for a file whose first frame could not be read.
    static QString failureLine(const QString& reason);

    State state() const { return m_state; }
    const QImage& frame() const { return m_frame; }
    QWidget* content() const { return m_content; }

Q_SIGNALS:
    // The frame, the player or the card is in place.
    void settled();

private:
    void showContent(State state, QWidget* content);

    QString m_path;
    bool m_interactive;
    State m_state = State::reading;
    QImage m_frame;
    QWidget* m_content = nullptr;
    QStackedLayout* m_stack = nullptr;
    RenderCancel m_cancel;
};
