#pragma once

#include "Features/Drawer/Preview/ClipPreviewPane.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ClipTextReader;
class ClipboardMonitorService;
class SettingsStore;
class SystemTranslator;

// The drawer's slot for the preview pane: present while the preview is switched on, as high as
// the settings say. It builds the pane's inputs from the monitor, the settings and the drawer's
// selection whenever one of them changes, and connects the pane's actions to the monitor:
// paste, text edits, the actions on a clip, the hand-over of a system translation and the copy
// of a result.
//
// A listed clip carries only the start of a long text. The pane gets that at once, and the whole
// text is read off the GUI thread; when it comes in, the pane gets the clip again with all of
// it. A read for a clip no longer selected is dropped, and the whole text of a clip is let go
// when another one is selected and when the drawer hides (it is read again when the drawer
// shows; a paste meanwhile reads it itself).
class DrawerPreviewSection : public QWidget
{
    Q_OBJECT

public:
    using SelectedClip = std::function<std::optional<ClipItem>()>;

    DrawerPreviewSection(ClipboardMonitorService& monitor, SettingsStore& settings,
        SelectedClip selectedClip, std::function<void(const ClipItem&)> onPaste,
        std::unique_ptr<SystemTranslator> translator, QWidget* parent = nullptr);
    ~DrawerPreviewSection() override;

    // Rebuilds the pane's inputs; the drawer calls it when its selection changes.
    void refresh();

    ClipPreviewPane* pane() const { return m_pane; }
    // Asks for the whole text of the selected clip when it is shortened and not in yet.
    ClipPreviewPaneInputs currentInputs();

    // The clip with its whole text when that has been read for it; otherwise the clip as given.
    ClipItem withWholeText(ClipItem clip) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applySettings();
    // Asks for the whole text of a shortened clip unless it is in or on its way.
    void requestWholeText(const ClipItem& clip);
    void forgetWholeText();
    void wholeTextRead(quint64 ticket, const std::optional<QString>& text);

    ClipboardMonitorService& m_monitor;
    SettingsStore& m_settings;
    SelectedClip m_selectedClip;
    ClipPreviewPane* m_pane = nullptr;
    std::unique_ptr<ClipTextReader> m_reader;
    // The clip (id and content hash) whose whole text is read or being read, and the text.
    QString m_wholeTextClipID;
    QString m_wholeTextHash;
    quint64 m_readTicket = 0;
    bool m_reading = false;
    std::optional<QString> m_wholeText;
};
