#pragma once

#include "Features/Drawer/Preview/EditableTextPreview.h"
#include "Models/ClipItem.h"

#include <QWidget>

class QStackedLayout;

// The content area's view of one clip, chosen by its kind: the editor for text, the formatted
// document for RTF and HTML (or their plain text when the payload cannot be shown), the
// picture for a pasted image, the file preview for a copied file, a placeholder otherwise.
// Payloads are read and parsed off the GUI thread once per clip; until the result is in, the
// area stays empty.
class ClipContentPreview : public QWidget
{
    Q_OBJECT

public:
    // The first choice for a clip, decided without reading anything.
    enum class Choice { editor, rtf, html, image, file, noDocumentURL };
    // What is on show.
    enum class Shown { pending, editor, richText, plainText, image, file, placeholder };

    ClipContentPreview(
        const ClipItem& clip, EditableTextPreview::SaveAction onSave, QWidget* parent = nullptr);

    static Choice choose(const ClipItem& clip);

    // The same clip again, possibly changed, or (for the editor) another text clip: the editor
    // keeps its draft by its own rules. Other kinds are rebuilt by the pane instead.
    void setClip(const ClipItem& clip);
    const ClipItem& clip() const { return m_clip; }

    Shown shown() const { return m_shown; }
    QWidget* content() const { return m_content; }

    // A copied file is looked at again, off the GUI thread; fileChanged() follows when it is no
    // longer the file shown (the holder then makes the preview afresh).
    void revalidate();

    static QString richTextUnavailable()
    {
        return QStringLiteral("Rich text payload is unavailable.");
    }
    static QString htmlUnavailable() { return QStringLiteral("HTML payload is unavailable."); }
    static QString mediaUnavailable() { return QStringLiteral("Media payload is unavailable."); }
    static QString documentURLUnavailable()
    {
        return QStringLiteral("Document URL is unavailable.");
    }

Q_SIGNALS:
    // The content is in place.
    void ready();
    void fileChanged();

private:
    void loadRichText(bool html);
    void loadImage();
    void showContent(Shown shown, QWidget* content);
    void showPlainFallback(const QString& unavailableText);

    ClipItem m_clip;
    Shown m_shown = Shown::pending;
    QWidget* m_content = nullptr;
    QStackedLayout* m_stack = nullptr;
};
