/*
 * Converts a stored clip into pipeline content by its type, and derives the text that stages work
 * on from any of the six kinds through a variant visitor.
 */
#include "Pipeline/ClipPipelineContent.h"

#include "Models/ClipItem.h"

ClipPipelineContent ClipPipelineContent::fromClip(const ClipItem& clip)
{
    switch (clip.type) {
    case ClipType::text:
        // A text clip without plain text becomes empty text, not none, so its current text is
        // always present.
        return Text { clip.plainText.value_or(QString()) };
    case ClipType::rtf:
        return RichText { clip.plainText, clip.payloadPath.value_or(QString()) };
    case ClipType::html:
        return Html { clip.plainText, clip.payloadPath.value_or(QString()) };
    case ClipType::media:
        if (const auto url = clip.documentURL()) {
            return Media { *url };
        }
        if (clip.payloadPath) {
            return Image { *clip.payloadPath };
        }
        return Media { std::nullopt };
    // Documents leave the switch and share the code below with any value the switch does not list.
    case ClipType::document:
        break;
    }
    if (const auto url = clip.documentURL()) {
        return File { *url };
    }
    // A document without a path names no file. An empty URL keeps that visible (its path is
    // empty), where a URL built from "" would silently point at the working directory.
    return File { QUrl::fromLocalFile(clip.plainText.value_or(QString())) };
}

std::optional<QString> ClipPipelineContent::text() const
{
    struct Visitor
    {
        std::optional<QString> operator()(const Text& content) const { return content.text; }
        std::optional<QString> operator()(const RichText& content) const
        {
            return content.plainText;
        }
        std::optional<QString> operator()(const Html& content) const { return content.plainText; }
        std::optional<QString> operator()(const Image&) const { return std::nullopt; }
        std::optional<QString> operator()(const File& content) const
        {
            // A URL that is not a local file gives an empty string rather than none, as
            // QUrl::toLocalFile returns empty for it.
            return content.url.toLocalFile();
        }
        std::optional<QString> operator()(const Media& content) const
        {
            if (!content.url) {
                return std::nullopt;
            }
            return content.url->toLocalFile();
        }
    };
    return std::visit(Visitor {}, m_value);
}
