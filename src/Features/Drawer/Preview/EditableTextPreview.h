#pragma once

#include "Models/ClipItem.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

// The editor of a text clip. It keeps a draft of its own while one text clip follows another;
// "Save" (or Ctrl+S) shows only while the draft differs from the clip's text and hands the
// whole draft, untrimmed, to the save action.
class EditableTextPreview : public QWidget
{
    Q_OBJECT

public:
    using SaveAction = std::function<void(const ClipItem&, const QString&)>;

    EditableTextPreview(const ClipItem& clip, SaveAction onSave, QWidget* parent = nullptr);

    // Another clip, or the same clip after a change. A different id replaces the draft and
    // drops unsaved edits; a new text of the same clip replaces the draft only when it held no
    // unsaved edits.
    void setClip(const ClipItem& clip);

    const ClipItem& clip() const { return m_clip; }
    QString draft() const;
    bool isDirty() const;
    void save();

    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* saveButton() const { return m_save; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateDirtyState();
    void placeSaveButton();

    ClipItem m_clip;
    SaveAction m_onSave;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_save = nullptr;
    bool m_shownDirty = false;
};
