#pragma once

#include "Models/ClipFilter.h"
#include "Models/ClipOrigin.h"
#include "Models/ClipType.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// One entry of the clipboard history, as stored in one row of the clip database. A plain value:
// it never reads or writes storage (apart from `title()`, which measures a payload picture).
struct ClipItem
{
    // Upper-case UUID with dashes (36 characters); also the payload file's base name.
    QString id;
    // Seconds since 1970 with sub-millisecond precision. Held as the double the database stores,
    // so a clip read back compares equal to the one written.
    double createdAt = 0.0;
    ClipType type = ClipType::text;
    // The text of text, rich-text and HTML clips; the absolute file path of file clips;
    // absent for pictures taken from the clipboard.
    std::optional<QString> plainText;
    // True when plainText holds only the first characters of the stored text, as the clips of
    // a list do (ClipRepository::kListTextPrefix); the whole text is read from the repository.
    bool plainTextIsPrefix = false;
    // Absolute path of the payload file (PNG, RTF or HTML bytes) in the payloads folder.
    std::optional<QString> payloadPath;
    // Name of the application that was in front at capture.
    std::optional<QString> sourceApp;
    bool isPinned = false;
    // 64 lower-case hexadecimal characters of SHA-256 over the clip's content bytes.
    QString contentHash;
    ClipOrigin origin = ClipOrigin::original;
    std::optional<QString> derivedFromClipID;

    bool operator==(const ClipItem&) const = default;

    // A fresh id in canonical form.
    static QString newId();
    // The current time in the form of `createdAt`, to the microsecond.
    static double now();
    static double secondsSince1970(const QDateTime& dateTime);

    QDateTime createdAtDateTime() const;

    // Lower-case extensions without the dot.
    static const QSet<QString>& imageExtensions();
    static const QSet<QString>& videoExtensions();
    // The union of the two: what the clipboard parser treats as a media file.
    static const QSet<QString>& mediaExtensions();

    // The text after the last dot of the path's last component, or empty.
    static QString pathExtension(const QString& path);

    // The type's display name, "Pro " in front for clips saved from an action's result.
    QString kindDisplayName() const;
    // The file a document or media clip was taken from; none for every other clip.
    std::optional<QUrl> documentURL() const;
    bool isImageFile() const;
    bool isVideoFile() const;
    // The one-line label: the file name of file clips, "Image W×H" for a pasted picture
    // ("Media clip" when its payload cannot be read), else the trimmed text or the type's name.
    QString title() const;
};

size_t qHash(const ClipItem& item, size_t seed = 0) noexcept;
