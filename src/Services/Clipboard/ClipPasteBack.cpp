#include "Services/Clipboard/ClipPasteBack.h"

#include "Data/Database/ClipHistoryWriter.h"
#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/Clipboard.h"
#include "Platform/KeystrokeSender.h"
#include "Render/PictureRequest.h"
#include "Services/Clipboard/ClipHistoryLimit.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Services/Clipboard/DrawerStatus.h"
#include "Settings/SettingsStore.h"
#include "Utils/AppLog.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

const QString kRtfType = QStringLiteral("text/rtf");
const QString kHtmlType = QStringLiteral("text/html");
const QString kPngType = QStringLiteral("image/png");

std::optional<QByteArray> readFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// The clipboard type of a picture file's bytes, told from its first bytes (its name may lie);
// empty when it is no picture format readers take.
QString pictureTypeOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(16);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (head.startsWith("II*\0") || head.startsWith("MM\0*"))
        return QStringLiteral("image/tiff");
    if (head.mid(4, 4) == "ftyp")
        return QStringLiteral("image/heic");
    return {};
}

} // namespace

ClipPasteBack::ClipPasteBack(Clipboard& clipboard, KeystrokeSender& keystrokes,
    const SettingsStore& settings, ClipHistoryWriter& writer,
    std::shared_ptr<PayloadStore> payloads, DrawerStatus& status, OwnWrite ownWrite,
    std::function<void()> refresh)
    : m_clipboard(clipboard)
    , m_keystrokes(keystrokes)
    , m_settings(settings)
    , m_writer(writer)
    , m_payloadStore(std::move(payloads))
    , m_status(status)
    , m_ownWrite(std::move(ownWrite))
    , m_refresh(std::move(refresh))
{ }

ClipPasteBack::~ClipPasteBack() = default;

void ClipPasteBack::paste(const ClipItem& clip)
{
    std::unique_ptr<QMimeData> content = contentFor(clip);
    const bool written = content != nullptr;
    // Null content clears the clipboard: a clip that cannot be written leaves it empty rather
    // than showing the previous content as if it had been pasted.
    m_clipboard.setContent(std::move(content));
    m_ownWrite(clip.contentHash);

    if (written) {
        promotePastedClipIfNeeded(clip);
    }
    if (m_settings.autoPasteEnabled()) {
        sendPasteKeystroke();
    }
}

void ClipPasteBack::writeOwnText(const QString& text)
{
    auto content = std::make_unique<QMimeData>();
    content->setText(text);
    m_clipboard.setContent(std::move(content));
    // The text is no capture: the next copy of the same text is stored.
    m_ownWrite(std::nullopt);
}

void ClipPasteBack::sendPasteKeystroke()
{
    m_keystrokes.sendPaste();
}

std::unique_ptr<QMimeData> ClipPasteBack::contentFor(const ClipItem& clip)
{
    auto content = std::make_unique<QMimeData>();
    bool written = false;
    auto setText = [&](const std::optional<QString>& text) {
        if (text && !text->isEmpty()) {
            content->setText(*text);
            written = true;
        }
    };
    // Pictures go back as their own bytes, never decoded here: the program decodes no picture
    // itself (the renderer does), and a paste runs on the GUI thread.
    auto setPicture = [&](const QString& type, const QByteArray& bytes) {
        if (!bytes.isEmpty()) {
            content->setData(type, bytes);
            written = true;
        }
    };

    switch (clip.type) {
    case ClipType::text:
        setText(clip.plainText);
        break;
    case ClipType::rtf:
    case ClipType::html:
        setText(clip.plainText);
        if (const auto bytes = readFile(clip.payloadPath)) {
            content->setData(clip.type == ClipType::rtf ? kRtfType : kHtmlType, *bytes);
            written = true;
        }
        break;
    case ClipType::media: {
        const std::optional<QUrl> url = clip.documentURL();
        if (!url) {
            // A picture taken from the clipboard: its PNG payload as it was stored.
            if (const auto bytes = readFile(clip.payloadPath)) {
                setPicture(kPngType, *bytes);
            }
        } else if (clip.isImageFile()) {
            // An image file goes back as the picture it holds, in its own format; the file
            // itself only when it can no longer be read.
            const QString type = pictureTypeOf(url->toLocalFile());
            const bool fits = QFileInfo(url->toLocalFile()).size() <= PictureRequest::maxInputBytes;
            const auto bytes
                = type.isEmpty() || !fits ? std::nullopt : readFile(url->toLocalFile());
            if (bytes && !bytes->isEmpty()) {
                setPicture(type, *bytes);
            } else {
                content->setUrls({ *url });
                written = true;
            }
        } else {
            content->setUrls({ *url });
            written = true;
        }
        break;
    }
    case ClipType::document:
        if (const std::optional<QUrl> url = clip.documentURL()) {
            content->setUrls({ *url });
            written = true;
            const QString path = url->toLocalFile();
            if (!path.isEmpty()) {
                content->setText(path);
            }
        }
        break;
    }
    if (!written) {
        return nullptr;
    }
    return content;
}

void ClipPasteBack::promotePastedClipIfNeeded(const ClipItem& clip)
{
    // On the writer's thread, which sees every write handed over before this one: the newest
    // clip there is the newest clip.
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const int limit = ClipHistoryLimit::current(m_settings);
    m_writer.post([this, payloads, limit, clip](
                      ClipRepository& repository) -> ClipHistoryWriter::Continuation {
        if (repository.newestContentHash() == clip.contentHash) {
            return {};
        }
        const QString id = ClipItem::newId();
        auto duplicated = payloads->duplicate(clip.payloadPath, id);
        if (!duplicated) {
            return [this, error = duplicated.error()] { reportPromoteFailure(error); };
        }
        ClipItem copy = clip;
        copy.id = id;
        copy.createdAt = ClipItem::now();
        copy.payloadPath = duplicated.value();
        copy.isPinned = false;
        const auto inserted = repository.insert(copy);
        if (!inserted) {
            if (copy.payloadPath) {
                payloads->removeFile(*copy.payloadPath);
            }
            return [this, error = inserted.error().description()] { reportPromoteFailure(error); };
        }
        ClipHistoryLimit::prune(repository, *payloads, limit);
        return [this] { m_refresh(); };
    });
}

void ClipPasteBack::reportPromoteFailure(const QString& description)
{
    m_status.reportFailure(AppLog::clipboard(),
        QStringLiteral("Promoting pasted clip failed: ") + description,
        QStringLiteral("Pasted, but failed to move item to top."));
}
