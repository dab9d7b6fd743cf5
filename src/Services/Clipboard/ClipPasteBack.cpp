#include "Services/Clipboard/ClipPasteBack.h"

#include "Data/Database/ClipHistoryWriter.h"
#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/Clipboard.h"
#include "Platform/KeystrokeSender.h"
#include "Services/Clipboard/ClipHistoryLimit.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Services/Clipboard/DrawerStatus.h"
#include "Settings/SettingsStore.h"
#include "Utils/AppLog.h"
#include "Utils/BoundedImageReader.h"

#include <QFile>
#include <QImage>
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
    auto setPicture = [&](const QByteArray& png, const QImage& image) {
        if (!png.isEmpty()) {
            content->setData(kPngType, png);
            written = true;
        }
        if (!image.isNull()) {
            // Also as an image, so readers that want another picture format get one.
            content->setImageData(image);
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
                setPicture(*bytes, BoundedImageReader::decode(*bytes).valueOr(QImage()));
            }
        } else if (clip.isImageFile()) {
            // An image file goes back as the picture it holds; the file itself only when it
            // can no longer be decoded.
            const QImage image
                = BoundedImageReader::decodeFile(url->toLocalFile()).valueOr(QImage());
            if (!image.isNull()) {
                setPicture(ClipboardParser::pngData(image).value_or(QByteArray()), image);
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
