/*
 * Builds a file's preview in two steps: load runs off the GUI thread, where it stamps the file,
 * reads its MIME type and facts, picks a Kind and decodes pictures and text. The constructor's
 * second callback then makes the matching view and hands it to show, which sets the kind, puts the
 * view in the stack and emits loaded. A PDF view goes in at once, but its kind changes and loaded
 * is emitted only when the view reports the document open; on failure a FileInfoCard with the
 * reason replaces it. revalidate compares a fresh stamp with the one load took and emits changed
 * when they differ.
 */
#include "Features/Drawer/Preview/FilePreview.h"

#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/FittedImage.h"
#include "Features/Drawer/Preview/OfficeDocumentPreview.h"
#include "Features/Drawer/Preview/PdfPagesView.h"
#include "Features/Drawer/Preview/PreviewPlaceholder.h"
#include "Features/Drawer/Preview/PreviewTextStyle.h"
#include "Features/Drawer/Preview/PreviewWork.h"
#include "Features/Drawer/Preview/TextHead.h"
#include "Features/Drawer/Preview/VideoPreview.h"
#include "Utils/TechTheme.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

// The largest picture kept for the view; the document window reads its own copy.
const QSize kPictureLimit(2400, 2400);

// Everything load hands back in one value. kind stays unavailable and facts stay empty unless the
// file exists and opens; the constructor's callback tells empty facts by the empty name.
struct Loaded
{
    ClipThumbnailCache::FileStamp stamp;
    FilePreview::Kind kind = FilePreview::Kind::unavailable;
    QImage picture;
    FilePreview::TextExcerpt text;
    FileInfoCard::Facts facts;
};

// Runs on a worker thread, so it only reads and decodes and makes no widgets. A picture that fails
// to decode or is cancelled falls back to the card, and an unreadable text turns unavailable. pdf,
// video and office kinds read nothing here.
Loaded load(const QString& path, const RenderCancel& cancel)
{
    Loaded result;
    // Taken before the read: a change during it shows at the next look.
    result.stamp = ClipThumbnailCache::stampOf(path);
    // The open-and-close only tests that the file can be read; without it an unreadable file would
    // still get facts and a kind.
    const QFileInfo info(path);
    QFile probe(path);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
        return result;
    probe.close();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    result.facts = { info.fileName(), info.size(), type.comment(), type.iconName(),
        type.genericIconName(), info.lastModified() };
    result.kind = FilePreview::kindFor(type, info.suffix());
    switch (result.kind) {
    case FilePreview::Kind::picture:
        // Decoded scaled down to fit 2400×2400. The cancel lets a preview that has been replaced
        // stop the decode.
        result.picture = FittedImage::read(path, kPictureLimit, cancel);
        if (result.picture.isNull())
            result.kind = FilePreview::Kind::card;
        break;
    case FilePreview::Kind::pdf:
        // Opened and rendered by the renderer process, never here.
        break;
    case FilePreview::Kind::text:
        if (auto excerpt = FilePreview::readTextExcerpt(path))
            result.text = std::move(*excerpt);
        else
            result.kind = FilePreview::Kind::unavailable;
        break;
    default:
        break;
    }
    return result;
}

// A picture fitted into the view, aspect ratio kept.
class PictureView : public QWidget
{
public:
    PictureView(QImage image, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setObjectName(QStringLiteral("FilePicture"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // 12 px of padding on each side, with the pixmap centred in the rest: in a 300 px wide
        // box, a 200 px wide picture starts at x = 12 + 50.
        const QRect box = rect().adjusted(12, 12, -12, -12);
        const QPixmap& pixmap = m_image.pixmapFor(box.size(), devicePixelRatioF());
        const QSizeF shown = pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF(box.x() + (box.width() - shown.width()) / 2,
                               box.y() + (box.height() - shown.height()) / 2),
            pixmap);
    }

private:
    FittedImage m_image;
};

// A read-only, selectable monospaced view of a text excerpt, with a note under it when not all of
// the file is shown.
class TextFileView : public QWidget
{
public:
    TextFileView(const FilePreview::TextExcerpt& excerpt, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("FileText"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_text = new QPlainTextEdit(this);
        m_text->setReadOnly(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_text->setFont(TechTheme::monospacedFont(12));
        m_text->document()->setDocumentMargin(12);
        PreviewTextStyle::prepare(m_text);
        // Only the head is laid out: one long line of the excerpt alone kept the GUI thread
        // for seconds.
        const qsizetype head = TextHead::length(excerpt.text);
        m_text->setPlainText(excerpt.text.first(head));
        // Filtering the viewport, not the editor, catches each repaint of the text itself.
        m_text->viewport()->installEventFilter(this);
        layout->addWidget(m_text, 1);
        // The head cut is reported first: when fewer characters are laid out than the excerpt
        // holds, the note counts characters. Only when the whole excerpt is shown but the file was
        // longer than textLimit does it count bytes.
        if (excerpt.cut || head < excerpt.text.size()) {
            m_note = new QLabel(head < excerpt.text.size()
                    ? FilePreview::headNote(head, excerpt.fileSize)
                    : FilePreview::cutNote(excerpt.fileSize),
                this);
            m_note->setObjectName(QStringLiteral("FileTextCutNote"));
            m_note->setFont(TechTheme::systemFont(11, QFont::Medium));
            m_note->setContentsMargins(12, 4, 12, 6);
            layout->addWidget(m_note);
        }
    }

protected:
    // Runs before each paint of the viewport, so the text style and the note's muted colour follow
    // the theme palette active at that moment.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            PreviewTextStyle::sync(m_text);
            if (m_note) {
                QPalette palette = m_note->palette();
                palette.setColor(QPalette::WindowText, TechTheme::activePalette().muted);
                m_note->setPalette(palette);
            }
        }
        // The event is never consumed, so the viewport still paints.
        return QWidget::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace

// The preview starts empty with kind loading; the content arrives only in the callback below.
// known fills m_facts until a fresh read replaces it.
FilePreview::FilePreview(const QString& path, bool interactive, QWidget* parent,
    std::optional<FileInfoCard::Facts> known)
    : QWidget(parent)
    , m_path(path)
    , m_interactive(interactive)
    , m_facts(std::move(known))
{
    setObjectName(QStringLiteral("FilePreview"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // A preview replaced (the selection moved on) stops its picture's decode.
    RenderCancel cancel;
    cancel.cancelWhenDestroyed(this);
    // The worker lambda captures only copies of path and cancel, never this, so it touches no
    // member of the preview.
    PreviewWork::run(
        this, [path, cancel] { return load(path, cancel); },
        [this](const Loaded& loaded) {
            m_stamp = loaded.stamp;
            // Fresh facts replace the known ones only when the file was found. An unavailable read
            // keeps the earlier facts so that the card below can still show them.
            if (loaded.kind != Kind::unavailable && !loaded.facts.name.isEmpty()) {
                m_facts = loaded.facts;
            }
            switch (loaded.kind) {
            case Kind::picture:
                show(loaded.kind, new PictureView(loaded.picture, this));
                break;
            case Kind::pdf:
                // showPdf places the view itself and emits loaded later, when the document has
                // opened.
                showPdf(m_path, loaded.facts);
                break;
            case Kind::text:
                show(loaded.kind, new TextFileView(loaded.text, this));
                break;
            case Kind::video:
                show(loaded.kind, new VideoPreview(m_path, loaded.facts, m_interactive, this));
                break;
            case Kind::office:
                show(loaded.kind,
                    new OfficeDocumentPreview(m_path, loaded.facts, m_interactive, this));
                break;
            case Kind::card:
                show(loaded.kind, new FileInfoCard(loaded.facts, this));
                break;
            // load never returns loading; it only shares this branch with unavailable.
            case Kind::loading:
            case Kind::unavailable:
                if (m_facts) {
                    // Gone since it was read: what is known of it, and that it is gone.
                    auto* card = new FileInfoCard(*m_facts, this);
                    card->setNote(QStringLiteral("The file is missing or cannot be read."));
                    show(Kind::card, card);
                    break;
                }
                show(Kind::unavailable,
                    PreviewPlaceholder::unavailable(
                        QStringLiteral("The file is missing or cannot be read."), this));
                break;
            }
        });
}

// Until the view reports the document open, m_kind stays loading, so revalidate does nothing for a
// PDF that is still opening.
void FilePreview::showPdf(const QString& pdfPath, const FileInfoCard::Facts& card)
{
    // In place while it opens, so that the first page is asked for at the width it is shown at.
    auto* view = new PdfPagesView(pdfPath, m_interactive, this);
    place(view);
    connect(view, &PdfPagesView::opened, this, [this] {
        m_kind = Kind::pdf;
        Q_EMIT loaded();
    });
    // The fallback card goes on top of the stack, and the failed view, which is still delivering
    // this signal, is deleted later rather than at once.
    connect(view, &PdfPagesView::failed, this, [this, view, card](PdfRenderClient::Failure why) {
        auto* fallback = new FileInfoCard(card, this);
        fallback->setNote(PdfRenderClient::describe(why));
        show(Kind::card, fallback);
        view->deleteLater();
    });
}

void FilePreview::revalidate()
{
    // Skipped while the first load or a PDF open is still in flight, and while an earlier check is
    // still out, so at most one stamp read runs at a time.
    if (m_kind == Kind::loading || m_revalidating)
        return;
    m_revalidating = true;
    PreviewWork::run(
        this, [path = m_path] { return ClipThumbnailCache::stampOf(path); },
        [this](const ClipThumbnailCache::FileStamp& stamp) {
            m_revalidating = false;
            // Only signals the change. This preview keeps showing its old content until its holder
            // replaces it.
            if (stamp != m_stamp)
                Q_EMIT changed();
        });
}

// Adds content to the stack and makes it current without emitting loaded. Earlier content is not
// removed from the stack.
void FilePreview::place(QWidget* content)
{
    m_content = content;
    // A passive preview lets clicks pass through its content to whatever holds it.
    if (!m_interactive)
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

void FilePreview::show(Kind kind, QWidget* content)
{
    // The kind is set before placing and loaded is emitted after, so a listener sees both the kind
    // and the content already in place.
    m_kind = kind;
    place(content);
    Q_EMIT loaded();
}

// The first match wins. Extension checks run first, so a video or office file is never taken as a
// picture or text by its MIME type. inherits also matches subtypes, so any type whose MIME parents
// include text/plain counts as text.
FilePreview::Kind FilePreview::kindFor(const QMimeType& type, const QString& extension)
{
    if (VideoPreview::handles(extension))
        return Kind::video;
    if (OfficeDocumentConverter::handles(extension))
        return Kind::office;
    if (type.inherits(QStringLiteral("application/pdf")))
        return Kind::pdf;
    // HEIC photos decode through libheif (in the renderer), which Qt's image plugins lack.
    if (type.inherits(QStringLiteral("image/heif")))
        return Kind::picture;
    if (type.name().startsWith(QLatin1String("image/"))) {
        // Only formats the installed image plugins read; others (e.g. raw camera files) get
        // the card.
        static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
        return readable.contains(type.name().toLatin1()) ? Kind::picture : Kind::card;
    }
    if (type.inherits(QStringLiteral("text/plain")))
        return Kind::text;
    return Kind::card;
}

std::optional<FilePreview::TextExcerpt> FilePreview::readTextExcerpt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TextExcerpt excerpt;
    excerpt.fileSize = file.size();
    QByteArray bytes = file.read(textLimit);
    // A null result from a non-empty file counts as a failed read. An empty file gives an empty
    // excerpt that is not cut.
    if (bytes.isNull() && excerpt.fileSize > 0)
        return std::nullopt;
    // A 1 MB file reads 262144 bytes, so cut is true; a 10 KB file reads whole and cut stays
    // false.
    excerpt.cut = excerpt.fileSize > bytes.size();

    // With a byte-order mark, that encoding decodes everything and UTF-8 is never tried.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        excerpt.text = decoder.decode(bytes);
        return excerpt;
    }
    // A cut may fall inside a multi-byte character; up to three bytes at the end may be the
    // start of one.
    const int mostDropped = excerpt.cut ? int(std::min<qsizetype>(3, bytes.size())) : 0;
    for (int dropped = 0; dropped <= mostDropped; ++dropped) {
        // Stateless makes an unfinished sequence at the end an error instead of bytes held for a
        // next call. A new decoder each try keeps an earlier error from carrying over.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(QByteArrayView(bytes).first(bytes.size() - dropped));
        if (!utf8.hasError()) {
            excerpt.text = text;
            return excerpt;
        }
    }
    // Windows-1252 takes any bytes, and the whole read is decoded with nothing dropped. Latin-1
    // serves when this Qt build has no such codec.
    QStringDecoder windows1252("windows-1252");
    excerpt.text
        = windows1252.isValid() ? QString(windows1252.decode(bytes)) : QString::fromLatin1(bytes);
    return excerpt;
}

// States textLimit, the most that is read, rather than a count of the bytes actually decoded.
QString FilePreview::cutNote(qint64 fileSize)
{
    const QLocale locale;
    return QStringLiteral("Showing the first %1 of %2.")
        .arg(locale.formattedDataSize(textLimit), locale.formattedDataSize(fileSize));
}

// Mixes units, characters shown against the file's size in bytes, because decoded characters map
// to no fixed byte count.
QString FilePreview::headNote(qsizetype characters, qint64 fileSize)
{
    const QLocale locale;
    return QStringLiteral("Showing the first %1 characters of %2.")
        .arg(locale.toString(characters), locale.formattedDataSize(fileSize));
}
