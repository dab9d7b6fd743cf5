/*
 * Turns image bytes into recognised text through the Tesseract library loaded by TesseractLibrary.
 * recognizeText runs fixed steps: decodeFlattened checks the format by its leading bytes, decodes
 * through PictureRenderer and flattens to greyscale on white; languageSpec maps the requested
 * identifiers to installed traineddata files; a Tesseract instance is then created, initialised,
 * given the image and run with a monitor that polls the pool's stop flag. The recognised lines are
 * trimmed and joined with newlines. Every failure returns a ProActionError, never partial text.
 */
#include "Pro/OCR/OCRService.h"

#include "Pro/OCR/TesseractLibrary.h"
#include "Pro/ProActionPool.h"
#include "Render/PictureRenderer.h"
#include "Utils/AppLog.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

// Largest side and area handed to the recogniser; beyond them it may abort the process. The
// area is also what the program holds of a picture at once.
constexpr int kMaxSide = 20000;
constexpr qint64 kMaxPixels = PictureRenderer::defaultMaxPixels;

// Language tags (lower case, most specific first when they share a prefix) and their data.
const std::pair<const char*, const char*> kLanguageTable[] = {
    { "zh-hans", "chi_sim" },
    { "zh-hant", "chi_tra" },
    { "zh-cn", "chi_sim" },
    { "zh-sg", "chi_sim" },
    { "zh-tw", "chi_tra" },
    { "zh-hk", "chi_tra" },
    { "zh-mo", "chi_tra" },
    { "zh", "chi_sim" },
    { "en", "eng" },
    { "ja", "jpn" },
    { "ko", "kor" },
    { "fr", "fra" },
    { "de", "deu" },
    { "es", "spa" },
    { "it", "ita" },
    { "pt", "por" },
    { "ru", "rus" },
    { "nl", "nld" },
    { "pl", "pol" },
    { "sv", "swe" },
    { "tr", "tur" },
    { "uk", "ukr" },
    { "ar", "ara" },
    { "hi", "hin" },
    { "vi", "vie" },
    { "th", "tha" },
};

// Whether the bytes start as one of the formats the recogniser is given (PNG, JPEG, GIF, BMP,
// TIFF, WebP): told from their first bytes alone, without a decoder.
bool isAcceptedFormat(const QByteArray& bytes)
{
    // Only leading bytes are compared; WebP needs both the RIFF head and the form type at offset
    // 8, so other RIFF files are refused.
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xFF\xD8\xFF")
        || bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a") || bytes.startsWith("BM")
        || bytes.startsWith("II*\0") || bytes.startsWith("MM\0*")
        || (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
}

QString packageFor(const QString& traineddata)
{
    // Package names use hyphens where data names use underscores: "chi_sim" gives
    // "tesseract-ocr-chi-sim".
    return QStringLiteral("tesseract-ocr-")
        + QString(traineddata).replace(QLatin1Char('_'), QLatin1Char('-'));
}

// The picture on white (transparent parts would otherwise read as black) in grey levels.
std::optional<QImage> decodeFlattened(const QByteArray& bytes)
{
    if (!isAcceptedFormat(bytes)) {
        return std::nullopt;
    }
    // Decoded by the renderer (this runs on the action pool); a larger picture comes back
    // scaled down to kMaxPixels.
    PictureRenderer::Options options;
    options.maxPixels = kMaxPixels;
    const auto decoded = PictureRenderer::decode(bytes, options);
    // The renderer limits area, not side, so a long thin picture under the pixel limit can still
    // be wider than kMaxSide and is refused here.
    if (!decoded || decoded.value().image.width() > kMaxSide
        || decoded.value().image.height() > kMaxSide) {
        return std::nullopt;
    }
    const QImage& image = decoded.value().image;
    // Painting onto a white RGB32 canvas composites any transparency onto white before the
    // greyscale conversion.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

OCRService::OCRService(const ProActionPool* pool, QString tessdataDirectory)
    : m_pool(pool)
    , m_tessdataDirectory(std::move(tessdataDirectory))
{ }

QString OCRService::defaultTessdataDirectory()
{
    // A set, non-empty TESSDATA_PREFIX wins; cleanPath drops a trailing slash so the '/' joined in
    // languageSpec is not doubled.
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) {
        return QDir::cleanPath(prefix);
    }
    for (const char* candidate : { "/usr/share/tesseract-ocr/5/tessdata",
             "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata" }) {
        if (QFileInfo(QString::fromLatin1(candidate)).isDir()) {
            return QString::fromLatin1(candidate);
        }
    }
    // With no candidate present, the first path is returned anyway; languageSpec then finds no
    // data there and reports the missing package.
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

std::optional<QString> OCRService::traineddataName(const QString& identifier)
{
    // Case and separators are normalised first: "zh_Hant_TW" becomes the parts zh, hant, tw.
    const QStringList parts = identifier.trimmed()
                                  .toLower()
                                  .replace(QLatin1Char('_'), QLatin1Char('-'))
                                  .split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // Longest prefix first: "zh-hant-tw" has no entry, then "zh-hant" gives chi_tra; "pt-BR" falls
    // back to "pt" and gives por.
    for (qsizetype n = parts.size(); n > 0; --n) {
        const QByteArray tag = parts.mid(0, n).join(QLatin1Char('-')).toLatin1();
        for (const auto& [known, data] : kLanguageTable) {
            if (tag == known) {
                return QString::fromLatin1(data);
            }
        }
    }
    // Unknown tags, such as "xx", and blank identifiers give nothing.
    return std::nullopt;
}

ProActionError OCRService::invalidImageError()
{
    return { ProActionError::Kind::invalidImage,
        QStringLiteral("Brevanta could not read this image. Try copying a PNG, JPG, or "
                       "screenshot image.") };
}

Result<QString, ProActionError> OCRService::languageSpec(const QStringList& identifiers) const
{
    // A data name counts as installed when <directory>/<name>.traineddata exists.
    const auto installed = [&](const QString& data) {
        return QFileInfo::exists(
            m_tessdataDirectory + QLatin1Char('/') + data + QStringLiteral(".traineddata"));
    };
    QStringList chosen;
    QStringList missingPackages;
    const QStringList wanted
        = identifiers.isEmpty() ? QStringList { QStringLiteral("en") } : identifiers;
    for (const QString& identifier : wanted) {
        // A Tesseract name given as it stands ("eng", "chi_sim") is taken when installed.
        const QString data = installed(identifier.trimmed())
            ? identifier.trimmed()
            : traineddataName(identifier).value_or(QString());
        // An unusable identifier is logged and skipped while recognition goes on with the rest, so
        // "en" plus "xx" runs with eng alone.
        if (data.isEmpty() || !installed(data)) {
            qCCritical(AppLog::clipboard(), "No text-recognition data for %s; skipped",
                qUtf8Printable(identifier));
            // An unknown identifier has no package to suggest; its empty entry is removed before
            // the message is built.
            missingPackages.append(data.isEmpty() ? QString() : packageFor(data));
            continue;
        }
        // Duplicates collapse: "en" and "eng" both yield eng, which is listed once.
        if (!chosen.contains(data)) {
            chosen.append(data);
        }
    }
    // Fails only when nothing at all is usable; the message names every requested identifier and,
    // where known, the packages that would supply them.
    if (chosen.isEmpty()) {
        missingPackages.removeAll(QString());
        missingPackages.removeDuplicates();
        return Result<QString, ProActionError>::failure({ ProActionError::Kind::recognizer,
            missingPackages.isEmpty()
                ? QStringLiteral("No text-recognition data is installed for %1.")
                      .arg(wanted.join(QStringLiteral(", ")))
                : QStringLiteral("No text-recognition data is installed for %1. Install the "
                                 "package %2.")
                      .arg(wanted.join(QStringLiteral(", ")),
                          missingPackages.join(QStringLiteral(" "))) });
    }
    // Several languages are passed to Tesseract joined by '+', for example "eng+chi_sim".
    return chosen.join(QLatin1Char('+'));
}

Result<QString, ProActionError> OCRService::recognizeText(
    const QByteArray& imageData, const QStringList& languages) const
{
    using Outcome = Result<QString, ProActionError>;
    // The image is checked before languages and library, so unreadable bytes fail with the image
    // error even when no data is installed.
    const std::optional<QImage> image = decodeFlattened(imageData);
    if (!image) {
        return Outcome::failure(invalidImageError());
    }
    const auto spec = languageSpec(languages);
    if (!spec) {
        return Outcome::failure(spec.error());
    }

    const TesseractLibrary& tesseract = TesseractLibrary::shared();
    // When the library could not be loaded, its own error text goes into the message.
    if (!tesseract.loaded()) {
        return Outcome::failure({ ProActionError::Kind::recognizer,
            QStringLiteral("Text recognition is not available (%1). Install the package "
                           "libtesseract5.")
                .arg(tesseract.errorString()) });
    }
    // Tesseract asks OpenMP for a fixed team of helpers; on a busy machine their spinning makes
    // recognition many times slower. Let the runtime size the team by the machine's load.
    if (tesseract.setDynamicThreads) {
        tesseract.setDynamicThreads(1);
    }
    // The library's destroy function is the deleter, so the instance is released on every return
    // path below.
    const std::unique_ptr<TessBaseAPI, decltype(tesseract.destroy)> api(
        tesseract.create(), tesseract.destroy);
    if (!api
        || tesseract.init(api.get(), QFile::encodeName(m_tessdataDirectory).constData(),
               spec.value().toLatin1().constData(), tesseract::OEM_LSTM_ONLY)
            != 0) {
        return Outcome::failure({ ProActionError::Kind::recognizer,
            QStringLiteral("Text recognition could not start with %1.").arg(spec.value()) });
    }
    tesseract.setPageSegMode(api.get(), tesseract::PSM_AUTO);
    // Eight-bit grey, one byte per pixel; the row stride comes from QImage because rows may be
    // padded beyond the width.
    tesseract.setImage(api.get(), image->constBits(), image->width(), image->height(), 1,
        int(image->bytesPerLine()));
    tesseract.setSourceResolution(api.get(), 96);
    // Tesseract asks between words whether to go on.
    const std::unique_ptr<ETEXT_DESC, decltype(tesseract.deleteMonitor)> monitor(
        tesseract.createMonitor(), tesseract.deleteMonitor);
    if (monitor) {
        // The pool pointer rides in the monitor's cancel slot; the capture-less lambda converts to
        // the plain function pointer Tesseract calls, and a null pool never cancels.
        tesseract.setCancelThis(monitor.get(), const_cast<ProActionPool*>(m_pool));
        tesseract.setCancelFunction(monitor.get(), [](void* pool, int) -> bool {
            return pool && static_cast<const ProActionPool*>(pool)->stopRequested();
        });
    }
    const bool failed = tesseract.recognize(api.get(), monitor.get()) != 0;
    // Checked after recognition returns, whatever it reported, so a stop gives the stop message
    // rather than whatever text was found before it.
    if (m_pool && m_pool->stopRequested()) {
        return Outcome::failure(
            { ProActionError::Kind::recognizer, QStringLiteral("Text recognition was stopped.") });
    }
    if (failed) {
        return Outcome::failure(
            { ProActionError::Kind::recognizer, QStringLiteral("Text recognition failed.") });
    }

    QStringList lines;
    const std::unique_ptr<TessResultIterator, decltype(tesseract.deleteIterator)> iterator(
        tesseract.iterator(api.get()), tesseract.deleteIterator);
    // A null iterator leaves no lines, so the result is "".
    if (iterator) {
        do {
            // No text at all on an empty page.
            const std::unique_ptr<char, decltype(tesseract.deleteText)> text(
                tesseract.utf8Text(iterator.get(), tesseract::RIL_TEXTLINE), tesseract.deleteText);
            const QString line = text ? QString::fromUtf8(text.get()).trimmed() : QString();
            // Blank lines are dropped, so the joined text has no empty lines between blocks.
            if (!line.isEmpty()) {
                lines.append(line);
            }
        } while (tesseract.next(iterator.get(), tesseract::RIL_TEXTLINE));
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}
