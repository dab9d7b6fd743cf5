#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

struct ClipItem;

// The content a pipeline run works on: one of six kinds.
class ClipPipelineContent
{
public:
    struct Text
    {
        QString text;
        bool operator==(const Text&) const = default;
    };
    struct RichText
    {
        std::optional<QString> plainText;
        QString payloadPath; // absolute
        bool operator==(const RichText&) const = default;
    };
    struct Html
    {
        std::optional<QString> plainText;
        QString payloadPath; // absolute
        bool operator==(const Html&) const = default;
    };
    struct Image
    {
        QString payloadPath; // absolute
        bool operator==(const Image&) const = default;
    };
    struct File
    {
        QUrl url;
        bool operator==(const File&) const = default;
    };
    struct Media
    {
        std::optional<QUrl> url; // none for a media clip with nothing to point to
        bool operator==(const Media&) const = default;
    };
    using Value = std::variant<Text, RichText, Html, Image, File, Media>;

    // Any one of the six kinds converts to content.
    template<typename Kind>
    requires(!std::is_same_v<std::remove_cvref_t<Kind>,
                 ClipPipelineContent> && std::is_constructible_v<Value, Kind&&>)
        ClipPipelineContent(Kind&& kind)
        : m_value(std::forward<Kind>(kind))
    { }

    static ClipPipelineContent text(QString text) { return Text { std::move(text) }; }

    // The content of a clip, by its type: text (empty when it has none); rich text or HTML with
    // its plain text and payload path; for media the file it names, else its payload picture,
    // else nothing; for documents the file it names.
    static ClipPipelineContent fromClip(const ClipItem& clip);

    const Value& value() const { return m_value; }

    template<typename Kind> const Kind* as() const { return std::get_if<Kind>(&m_value); }

    // The text stages work on: the text itself, the plain text of rich text and HTML, the
    // local path of a file or media URL; none for an image or a media clip without a file.
    std::optional<QString> text() const;

    bool operator==(const ClipPipelineContent&) const = default;

private:
    Value m_value;
};
