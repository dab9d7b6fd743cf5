#pragma once

#include "Features/Drawer/Preview/ClipPreviewPane.h"

#include <QWidget>

#include <functional>
#include <optional>

class ClipboardMonitorService;
class SettingsStore;
class SystemTranslator;

// The drawer's slot for the preview pane: present while the preview is switched on, as high as
// the settings say. It builds the pane's inputs from the monitor, the settings and the drawer's
// selection whenever one of them changes, and connects the pane's actions to the monitor:
// paste, text edits, the actions on a clip, the hand-over of a system translation and the copy
// of a result.
class DrawerPreviewSection : public QWidget
{
    Q_OBJECT

public:
    using SelectedClip = std::function<std::optional<ClipItem>()>;

    DrawerPreviewSection(ClipboardMonitorService& monitor, SettingsStore& settings,
        SelectedClip selectedClip, std::function<void(const ClipItem&)> onPaste,
        std::unique_ptr<SystemTranslator> translator, QWidget* parent = nullptr);

    // Rebuilds the pane's inputs; the drawer calls it when its selection changes.
    void refresh();

    ClipPreviewPane* pane() const { return m_pane; }
    ClipPreviewPaneInputs currentInputs() const;

private:
    void applySettings();
    // The listed clips carry only the start of a long text; the pane edits, translates and
    // copies the whole of it, so a shortened clip gets its text from the history first.
    ClipItem withWholeText(ClipItem clip) const;

    ClipboardMonitorService& m_monitor;
    SettingsStore& m_settings;
    SelectedClip m_selectedClip;
    ClipPreviewPane* m_pane = nullptr;
    // The last whole text read, kept so repeated refreshes of one clip read it once.
    mutable QString m_wholeTextClipID;
    mutable QString m_wholeTextHash;
    mutable std::optional<QString> m_wholeText;
};
