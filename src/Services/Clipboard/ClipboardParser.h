#pragma once

#include "Models/ClipItem.h"
#include "Platform/ClipboardSource.h"
#include "Render/RenderCancel.h"

#include <QByteArray>
#include <QSet>
#include <QSize>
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

// Everything one look at the clipboard found: at most one candidate clip, and what keeps a copy
// from being taken at all.
struct ClipboardReading
{
    std::optional<ParsedClip> clip;
    // The owner marked the copy as a secret (a password manager's hint): nothing of it is kept.
    bool secret = false;
    // A picture was offered that is larger than the program keeps (its pixels, or the work
    // or memory its decode needs), with the size its header declares (invalid when unknown);
    // the later tests still ran.
    std::optional<QSize> oversizedPicture;
    // A picture was offered whose metadata (one text, profile or unknown block) is larger than
    // the program keeps; the later tests still ran.
    bool pictureMetadataTooLarge = false;
    // A picture was offered that the renderer could not re-encode within its processor time
    // limit (the picture's size is no verdict then); the later tests still ran.
    bool pictureTimedOut = false;
};

// Classifies the clipboard's current content as at most one clip. Precedence among the
// representations an application offers: a copied file, then a picture, then rich text, then
// HTML, then plain text; the first that yields a candidate wins, and one that yields nothing
// (absent, empty, undecodable, not accepted) passes on to the next. Reads only; safe to use
// from any thread.
class ClipboardParser
{
public:
    ClipboardParser();

    // Asks the source for its formats once and then only for formats it offers; a format
    // offered with empty data counts as absent. ignoredFileExtensions holds lower-case
    // extensions without the dot; a copied file with one of them is not taken as a file clip.
    std::optional<ParsedClip> parse(
        const ClipboardSource& source, const QSet<QString>& ignoredFileExtensions) const;
    // parse() with the reasons a copy yields no clip beside it. A copy marked secret is not
    // read any further and yields no clip. Setting cancel stops a picture's re-encoding (the
    // copy then yields what the later tests find, with no verdict on the picture).
    ClipboardReading read(const ClipboardSource& source, const QSet<QString>& ignoredFileExtensions,
        const RenderCancel& cancel = RenderCancel()) const;

    // Pictures are decoded and re-encoded by the renderer (PictureRenderer), under its limits;
    // the parser blocks while it works, on the clipboard reader's thread, and the reader's
    // owner cancels the work when a newer copy makes it moot.

    // SHA-256 of data as 64 lower-case hexadecimal characters: the content hash of every clip.
    static QString hash(const QByteArray& data);

    // The text whose UTF-8 bytes are hashed for a copied file: the path, "|" and the file's
    // modification time in seconds since 1970 (shortest round-trip decimal, ".0" for whole
    // seconds), or the path alone when the time cannot be read.
    static QString fileHashInput(const QString& path);

    // The character content of an HTML document (its encoding taken from a byte-order mark or
    // its meta charset, else UTF-8), one line a block, white space collapsed as a browser
    // shows it. One pass over the input, however deep the nesting; nothing the document
    // refers to is ever loaded.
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
