#pragma once

#include "Features/Drawer/Preview/ClipPreviewPaneState.h"
#include "Models/TextDraft.h"

#include <QWidget>

#include <functional>
#include <memory>

class ClipContentPreview;
class QLabel;
class QPushButton;
class QStackedLayout;
class SystemTranslation;
class SystemTranslator;

// The lower section of the drawer: the selected clip's preview under a header that names what
// is shown, with the manual actions (translation, reading a picture's text, paste), a busy view
// while an action runs, and an action's text result with a switch back to the clip and Copy.
// It owns no model object: it shows its inputs and calls its actions. It runs the system
// translation itself and hands the outcome on through the two translation actions.
class ClipPreviewPane : public QWidget
{
    Q_OBJECT

public:
    using DisplayMode = ClipPreviewPaneState::DisplayMode;
    using Content = ClipPreviewPaneState::Content;

    struct Actions
    {
        std::function<void(const ClipItem&)> onPaste;
        std::function<void(const ClipItem&)> onImageOCR;
        std::function<void(const ClipItem&)> onAITranslate;
        std::function<void(const ClipItem&, const QString&)> onSystemTranslateResult;
        std::function<void(const QString&)> onSystemTranslateFailure;
        std::function<void()> onCopyProResult;
        std::function<void(const ClipItem&, const TextDraft&)> onSaveTextClip;
    };

    ClipPreviewPane(
        std::unique_ptr<SystemTranslator> translator, Actions actions, QWidget* parent = nullptr);
    ~ClipPreviewPane() override;

    // New inputs; the display-mode rules run on what changed (a different clip shows the clip,
    // a new non-empty result shows the result). A different clip also ends a running system
    // translation without a report: its result would belong to a clip no longer shown.
    void setInputs(const ClipPreviewPaneInputs& inputs);
    const ClipPreviewPaneInputs& inputs() const { return m_inputs; }

    // Started by the Translate button: AI translation when configured, else the system one.
    void translate(const ClipItem& clip);
    // Ends a running system translation without a report (the drawer closed, the pane goes).
    void cancelSystemTranslation();

    DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);
    bool isSystemTranslating() const { return m_systemTranslation != nullptr; }
    bool isBusy() const { return m_inputs.proBusyState || isSystemTranslating(); }
    Content content() const { return m_content; }
    QString busyMessage() const;
    std::optional<QString> statusLabel() const
    {
        return ClipPreviewPaneState::header(m_inputs, m_displayMode).statusLabel;
    }

    // The parts, for the drawer's tests.
    QPushButton* translateButton() const { return m_translate; }
    QPushButton* toTextButton() const { return m_toText; }
    QPushButton* pasteButton() const { return m_paste; }
    QPushButton* copyButton() const { return m_copy; }
    QWidget* displayModePicker() const { return m_picker; }
    ClipContentPreview* clipPreview() const { return m_clipPreview; }
    QWidget* contentArea() const { return m_contentArea; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshHeader();
    void refreshContent();
    void showClipPreview();
    void dropClipPreview();
    void finishSystemTranslation();

    std::unique_ptr<SystemTranslator> m_translator;
    Actions m_actions;
    ClipPreviewPaneInputs m_inputs;
    DisplayMode m_displayMode = DisplayMode::original;
    Content m_content = Content::noClip;
    std::unique_ptr<SystemTranslation> m_systemTranslation;

    QLabel* m_title = nullptr;
    QWidget* m_capsule = nullptr;
    QWidget* m_picker = nullptr;
    QPushButton* m_showOriginal = nullptr;
    QPushButton* m_showResult = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_translate = nullptr;
    QPushButton* m_toText = nullptr;
    QPushButton* m_paste = nullptr;
    QWidget* m_contentArea = nullptr;
    QStackedLayout* m_contentStack = nullptr;
    QWidget* m_busyView = nullptr;
    QLabel* m_busyLabel = nullptr;
    QWidget* m_resultView = nullptr;
    QWidget* m_noClipView = nullptr;
    ClipContentPreview* m_clipPreview = nullptr;
};
