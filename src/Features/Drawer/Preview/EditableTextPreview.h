#pragma once

#include "Models/ClipItem.h"
#include "Models/TextDraft.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The editor of a text clip. It keeps a draft of its own while one text clip follows another;
// "Save" (or Ctrl+S) shows only while the draft differs from the clip's text and hands the
// whole draft, untrimmed, to the save action.
//
// A long text is edited by its head (TextHead): the editor lays out only the beginning, a note
// under it says how much is shown, and Save hands on the edited head followed by the rest of the
// text as it is (a TextDraft, joined where it is stored), so an edit never cuts the stored clip. A
// clip that holds only the start of its text (a listed clip whose whole text has not been read yet)
// is shown read-only and cannot be saved, so the start can never be stored as the whole.
class EditableTextPreview : public QWidget
{
    Q_OBJECT

public:
    using SaveAction = std::function<void(const ClipItem&, const TextDraft&)>;

    EditableTextPreview(const ClipItem& clip, SaveAction onSave, QWidget* parent = nullptr);

    // Another clip, or the same clip after a change. A different id replaces the draft and
    // drops unsaved edits; a new text of the same clip replaces the draft only when it held no
    // unsaved edits, or when it is the draft itself come back from a save.
    void setClip(const ClipItem& clip);

    const ClipItem& clip() const { return m_clip; }
    // The whole text the editor holds: the edited head and the rest of the text after it.
    QString draft() const;
    bool isDirty() const;
    // Whether Save can store the draft: the clip's whole text is known.
    bool isEditable() const { return m_whole; }
    // Whether the editor shows all of the text, not only its head.
    bool showsWholeText() const { return m_headLength == m_text.size(); }
    void save();

    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* note() const { return m_note; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the head of the clip's text and makes it the clean state.
    void load(const ClipItem& clip);
    // The clip's text is now the draft with the rest after it: that is the clean state now.
    bool takeSavedText(const ClipItem& clip);
    void updateDirtyState();
    void updateNote();
    void placeSaveButton();

    ClipItem m_clip;
    SaveAction m_onSave;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_note = nullptr;
    bool m_shownDirty = false;
    // The text the head was taken from, how much of it is shown, and the head as the editor
    // holds it unedited (a text view keeps CR LF and a few separators as plain line breaks).
    QString m_text;
    qsizetype m_headLength = 0;
    QString m_baseline;
    // m_text is the clip's whole stored text.
    bool m_whole = true;
};
