#pragma once

#include "Models/ClipItem.h"
#include "Platform/ClipboardSource.h"

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One candidate clip read from the clipboard, before it becomes a stored ClipItem.
struct ParsedClip
{
    ClipType type = ClipType::text;
    std::optional<QString> plainText;
    // Bytes for the payload file, with the extension it is stored under ("png", "rtf", "html").
    std::optional<QByteArray> payloadData;
    std::optional<QString> payloadExtension;
    // 64 lower-case hexadecimal characters (ClipboardParser::hash of the clip's content bytes).
    QString contentHash;

    bool operator==(const ParsedClip&) const = default;
};

// Classifies the clipboard's current content as at most one clip. Precedence among the
// representations an application offers: a copied file, then a picture, then rich text, then
// HTML, then plain text; the first that yields a candidate wins, and one that yields nothing
// (absent, empty, undecodable, not accepted) passes on to the next. Reads only.
class ClipboardParser
{
public:
    ClipboardParser();

    // Asks the source for its formats once and then only for formats it offers; a format
    // offered with empty data counts as absent. ignoredFileExtensions holds lower-case
    // extensions without the dot; a copied file with one of them is not taken as a file clip.
    std::optional<ParsedClip> parse(
        const ClipboardSource& source, const QSet<QString>& ignoredFileExtensions) const;

    // SHA-256 of data as 64 lower-case hexadecimal characters: the content hash of every clip.
    static QString hash(const QByteArray& data);

    // The text whose UTF-8 bytes are hashed for a copied file: the path, "|" and the file's
    // modification time in seconds since 1970 (shortest round-trip decimal, ".0" for whole
    // seconds), or the path alone when the time cannot be read.
    static QString fileHashInput(const QString& path);

    // The picture's lossless PNG encoding; nothing for a null image or a failed encoding.
    static std::optional<QByteArray> pngData(const QImage& image);

    // The character content of an HTML document (its encoding taken from a byte-order mark or
    // its meta charset, else UTF-8). Nothing the document refers to is ever loaded.
    static QString htmlPlainText(const QByteArray& html);

    // File extensions (lower case) a copied file may have to become a file clip.
    static const QSet<QString>& acceptedFileExtensions();

    // The clipboard representations read for rich text, in order of preference, and for HTML.
    const QStringList& rtfTypes() const { return m_rtfTypes; }
    const QString& htmlType() const { return m_htmlType; }
    // Copied files with these extensions become media clips, the rest document clips.
    const QSet<QString>& mediaExtensions() const { return m_mediaExtensions; }

private:
    QStringList m_rtfTypes;
    QString m_htmlType;
    QSet<QString> m_mediaExtensions;
};
