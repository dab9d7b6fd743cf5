#pragma once

#include "Pro/ProActionError.h"
#include "Utils/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class ProActionPool;

// Recognises the text in image bytes with Tesseract 5.
//
// The recognition languages are BCP-47 identifiers as the settings keep them (zh-Hans, en-US,
// ...), mapped to Tesseract's language data through one table; an identifier whose data is not
// installed is skipped with a log line, and when none is left the error names the packages to
// install. Every call makes its own recogniser on the calling thread, so a recogniser is never
// shared between threads. Blocks for as long as recognition takes: call it on a worker.
// Recognition of a large picture can take seconds; with a pool handed in it gives up as soon
// as the pool is asked to stop, so quitting never waits for it.
class OCRService
{
public:
    // `tessdataDirectory`: where the *.traineddata files are.
    explicit OCRService(const ProActionPool* pool = nullptr,
        QString tessdataDirectory = defaultTessdataDirectory());

    // $TESSDATA_PREFIX when set, else the folder the Debian packages install to.
    static QString defaultTessdataDirectory();
    // The Tesseract language for an identifier ("zh-Hant-TW" -> "chi_tra", "en" -> "eng"),
    // none when the table does not know it.
    static std::optional<QString> traineddataName(const QString& identifier);

    // Lines in reading order joined by one "\n", trimmed; "" for an image without text.
    // Bytes that are not a PNG, JPEG, GIF, BMP, TIFF or WebP picture fail as an invalid image.
    Result<QString, ProActionError> recognizeText(
        const QByteArray& imageData, const QStringList& languages) const;

    static ProActionError invalidImageError();

private:
    // Installed languages for the identifiers, in order, each once ("chi_sim+eng").
    Result<QString, ProActionError> languageSpec(const QStringList& identifiers) const;

    const ProActionPool* m_pool;
    QString m_tessdataDirectory;
};
