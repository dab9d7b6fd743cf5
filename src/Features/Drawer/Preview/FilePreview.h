#pragma once

#include "Features/Drawer/ClipThumbnailCache.h"
#include "Features/Drawer/Preview/FileInfoCard.h"

#include <QMimeType>
#include <QString>
#include <QWidget>

class QStackedLayout;

// The preview of a file on disk, chosen by its MIME type: a picture, a PDF (shown by a
// PdfPagesView, rendered in a process of its own), the beginning of a text file, a video's first
// frame (its player in the document window), an office document converted to PDF, or a card
// with the file's icon, name, size, type and modification time. The file is read, decoded and
// loaded on the preview's worker threads; until then the view is empty.
// A missing or unreadable file shows the "Preview unavailable" placeholder.
class FilePreview : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { loading, picture, pdf, text, video, office, card, unavailable };

    // How much of a text file is read: in any encoding enough for the most the view shows
    // (TextHead::maxLength characters), which the note under it then counts.
    static constexpr qint64 textLimit = 256 * 1024;

    // interactive: the content takes the mouse (scrolling, selecting), as in the document
    // window; otherwise clicks go to whatever holds the preview. known: what an earlier read of
    // the file found; a file gone since shows that card, saying it is gone, instead of nothing.
    FilePreview(const QString& path, bool interactive, QWidget* parent = nullptr,
        std::optional<FileInfoCard::Facts> known = std::nullopt);

    Kind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    QString path() const { return m_path; }
    // The facts of the file as read, once it was found; nothing before or when it was not.
    const std::optional<FileInfoCard::Facts>& facts() const { return m_facts; }

    // The view a file of this type and extension gets: video and office kinds go by the
    // extension, the rest by the type.
    static Kind kindFor(const QMimeType& type, const QString& extension = {});

    struct TextExcerpt
    {
        QString text;
        bool cut = false;
        qint64 fileSize = 0;
    };
    // The first textLimit bytes decoded: a byte-order mark decides, else UTF-8 when the bytes
    // are valid UTF-8 (a character cut at the limit aside), else Windows-1252. Nothing when the
    // file cannot be read.
    static std::optional<TextExcerpt> readTextExcerpt(const QString& path);
    // The note under a cut text: "Showing the first 256 KB of 1.2 MB."
    static QString cutNote(qint64 fileSize);
    // The note under a text whose excerpt is longer than the view lays out (TextHead):
    // "Showing the first 2,000 characters of 1.2 MB."
    static QString headNote(qsizetype characters, qint64 fileSize);

    // Shows the PDF at pdfPath (the file itself, or a PDF made from it) through the renderer
    // process: the first page sharp at the view's width, the others as they scroll into view.
    // The kind turns to pdf once the document is open. When it cannot be shown (damaged, over
    // the renderer's time or memory limit), a card with the facts of card and a line saying why
    // takes its place.
    void showPdf(const QString& pdfPath, const FileInfoCard::Facts& card);

    // Looks at the file again, off the GUI thread: changed() when it is no longer the file it
    // was read from (rewritten, removed, or there now where it was missing), so that its holder
    // reads it afresh. The file's path, size and modification time tell.
    void revalidate();

Q_SIGNALS:
    // The content is in place (whatever kind it turned out to be).
    void loaded();
    void changed();

private:
    void show(Kind kind, QWidget* content);
    void place(QWidget* content);

    QString m_path;
    bool m_interactive;
    std::optional<FileInfoCard::Facts> m_facts;
    Kind m_kind = Kind::loading;
    // The file as it was when read.
    ClipThumbnailCache::FileStamp m_stamp;
    bool m_revalidating = false;
    QWidget* m_content = nullptr;
    QStackedLayout* m_stack = nullptr;
};
