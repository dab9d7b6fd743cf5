#include "Render/Child/RtfFlattener.h"

#include "Render/Child/BoundedImageReader.h"
#include "Render/Child/RichDocumentBuilder.h"
#include "Utils/RtfTokenizer.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>

#include <algorithm>
#include <vector>

namespace {

constexpr int kDefaultHalfPoints = 24;
constexpr double kTwipsPerPixel = 20.0;
// Sizes beyond these come only from broken or hostile documents.
constexpr long long kMaxHalfPoints = 2 * 400;
constexpr long long kMaxTwips = 20 * 2000;

using Doc = BoundedRichDocument;

// Pictures inside a document: the bytes one may take, the pixels a picture may declare or
// decode to (a 4096-pixel square), and the size kept: twice as wide as the preview shows it at
// most, and within the document's cap for one picture.
constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxDecodedPixels = 16LL * 1024 * 1024;
constexpr QSize kMaxKeptPictureSize(int(2 * RtfFlattener::kMaxShownPictureWidth), 1400);

bool exceedsPixelLimit(qint64 width, qint64 height)
{
    return width <= 0 || height <= 0 || width * height > kMaxDecodedPixels;
}

// The pixels a picture keeps at most, from the size it declares.
qint64 keptPixels(qint64 width, qint64 height)
{
    const QSize kept
        = QSize(int(std::min<qint64>(width, 1 << 20)), int(std::min<qint64>(height, 1 << 20)))
              .scaled(kMaxKeptPictureSize, Qt::KeepAspectRatio)
              .boundedTo(QSize(
                  int(std::min<qint64>(width, 1 << 20)), int(std::min<qint64>(height, 1 << 20))));
    return qint64(std::max(1, kept.width())) * std::max(1, kept.height());
}

// Decodes PNG or JPEG bytes under the picture limits, scaled to the size kept; a null image
// when they are broken, of another kind than the document says, or claim more than the limits
// allow.
QImage decodePicture(const QByteArray& bytes, const QByteArray& format)
{
    if (bytes.size() > kMaxPictureBytes)
        return {};
    const bool matches = format == "png" ? bytes.startsWith("\x89PNG\r\n\x1a\n")
                                         : bytes.startsWith("\xFF\xD8\xFF");
    if (!matches)
        return {};
    BoundedImageReader::Options options;
    options.scaledTo = kMaxKeptPictureSize;
    options.maxPixels = kMaxDecodedPixels;
    const auto decoded = BoundedImageReader::decode(bytes, options);
    return decoded ? decoded.value() : QImage();
}

// One \pict group as it is read.
struct Picture
{
    QByteArray format; // "png" or "jpeg"; empty for every other kind
    long long width = 0; // \picw, pixels for these kinds
    long long height = 0;
    long long goalWidth = 0; // \picwgoal, twips
    long long goalHeight = 0;
    QByteArray bytes;
    bool halfByte = false;
    bool tooLarge = false;
    // Left out before its data is collected: the document's budget cannot take it.
    bool refused = false;

    void appendHex(QStringView text)
    {
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            int value = -1;
            if (c >= u'0' && c <= u'9')
                value = c - u'0';
            else if (c >= u'a' && c <= u'f')
                value = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                value = c - u'A' + 10;
            if (value < 0 || tooLarge || refused)
                continue;
            if (halfByte) {
                bytes[bytes.size() - 1] = char(bytes.back() | value);
            } else if (bytes.size() >= kMaxPictureBytes) {
                tooLarge = true;
                bytes.clear();
                continue;
            } else {
                bytes.append(char(value << 4));
            }
            halfByte = !halfByte;
        }
    }
};

struct CharacterState
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    long long halfPoints = kDefaultHalfPoints;
    long long font = -1;
    long long colour = 0;
};

struct ParagraphState
{
    Doc::Alignment alignment = Doc::Alignment::left;
    long long leftIndent = 0;
    long long rightIndent = 0;
    long long firstLineIndent = 0;
    long long spaceBefore = 0;
    long long spaceAfter = 0;
};

struct GroupState
{
    CharacterState character;
    ParagraphState paragraph;
};

bool isOn(const std::optional<long long>& parameter)
{
    return !parameter || *parameter != 0;
}

long long clamped(const std::optional<long long>& parameter, long long limit)
{
    return std::clamp(parameter.value_or(0), -limit, limit);
}

class DocumentSink : public RtfTokenSink
{
public:
    // The last paragraph takes the formats in force where the document ends: at the close of
    // its outermost group, or at the end of the data when that never comes.
    void finish()
    {
        if (!m_finished)
            m_builder.restyleOpenBlock(blockStyle());
        m_finished = true;
    }

    BoundedRichDocument document() { return m_builder.finish(); }

    void groupOpened() override { m_stack.push_back(m_state); }
    void groupClosed() override
    {
        if (m_stack.empty())
            return;
        if (m_picture && m_stack.size() == m_pictureDepth)
            insertPicture();
        if (m_stack.size() == 1)
            finish();
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    void controlWord(RtfDestination destination, QByteArrayView word,
        std::optional<long long> parameter) override
    {
        switch (destination) {
        case RtfDestination::fontTable:
            if (word == "f" && parameter)
                m_tableFont = *parameter;
            return;
        case RtfDestination::colorTable:
            if (word == "red" || word == "green" || word == "blue") {
                const int value = int(std::clamp(parameter.value_or(0), 0LL, 255LL));
                if (!m_tableColour.isValid())
                    m_tableColour = QColor(0, 0, 0);
                if (word == "red")
                    m_tableColour.setRed(value);
                else if (word == "green")
                    m_tableColour.setGreen(value);
                else
                    m_tableColour.setBlue(value);
            }
            return;
        case RtfDestination::body:
            bodyControlWord(word, parameter);
            return;
        case RtfDestination::picture:
            pictureControlWord(word, parameter);
            return;
        }
    }

    void text(RtfDestination destination, QStringView characters) override
    {
        switch (destination) {
        case RtfDestination::fontTable:
            readFontTableText(characters);
            return;
        case RtfDestination::colorTable:
            // Each ';' ends an entry; an entry without components is the automatic colour.
            for (const QChar ch : characters) {
                if (ch == u';') {
                    if (m_colours.size() < kMaxColours)
                        m_colours.push_back(m_tableColour);
                    m_tableColour = QColor();
                }
            }
            return;
        case RtfDestination::body:
            m_builder.appendText(characters, charStyle());
            return;
        case RtfDestination::picture:
            if (m_picture) {
                if (!m_picture->refused && m_picture->bytes.isEmpty())
                    m_picture->refused = !welcome(*m_picture);
                m_picture->appendHex(characters);
            }
            return;
        }
    }

private:
    // Colour tables longer than this come only from broken or hostile documents.
    static constexpr qsizetype kMaxColours = 4096;

    void pictureControlWord(QByteArrayView word, const std::optional<long long>& parameter)
    {
        if (word == "pict") {
            // Ends with the group it opened in; a picture inside a picture is not one.
            if (!m_picture) {
                m_picture.emplace();
                m_pictureDepth = m_stack.size();
            }
            return;
        }
        if (!m_picture)
            return;
        const long long value = std::clamp(parameter.value_or(0), 0LL, kMaxTwips * 1000);
        if (word == "pngblip")
            m_picture->format = "png";
        else if (word == "jpegblip")
            m_picture->format = "jpeg";
        else if (word == "emfblip" || word == "wmetafile" || word == "macpict" || word == "dibitmap"
            || word == "wbitmap" || word == "pmmetafile")
            m_picture->format.clear();
        else if (word == "picw")
            m_picture->width = value;
        else if (word == "pich")
            m_picture->height = value;
        else if (word == "picwgoal")
            m_picture->goalWidth = value;
        else if (word == "pichgoal")
            m_picture->goalHeight = value;
    }

    // Whether a picture's data is worth collecting, from what it declares before its data: its
    // kind, its size, and the room left in the document's budget.
    bool welcome(const Picture& picture) const
    {
        if (picture.format.isEmpty())
            return false;
        if (picture.width || picture.height) {
            if (exceedsPixelLimit(picture.width, picture.height))
                return false;
            return m_builder.canTakePicture(keptPixels(picture.width, picture.height));
        }
        return m_builder.canTakePicture(1);
    }

    // PNG and JPEG pictures go into the text where they stand; every other kind, and any
    // picture beyond the limits or the budget, is left out.
    void insertPicture()
    {
        const Picture picture = std::move(*m_picture);
        m_picture.reset();
        if (picture.format.isEmpty() || picture.tooLarge || picture.refused
            || picture.bytes.isEmpty())
            return;
        // The document's own claim is checked before the data is looked at.
        if ((picture.width || picture.height) && exceedsPixelLimit(picture.width, picture.height))
            return;
        const QImage image = decodePicture(picture.bytes, picture.format);
        if (image.isNull() || !m_builder.canTakePicture(qint64(image.width()) * image.height()))
            return;
        const double naturalWidth = picture.width > 0 ? double(picture.width) : image.width();
        const double naturalHeight = picture.height > 0 ? double(picture.height) : image.height();
        double width
            = picture.goalWidth > 0 ? double(picture.goalWidth) / kTwipsPerPixel : naturalWidth;
        double height = picture.goalHeight > 0 ? double(picture.goalHeight) / kTwipsPerPixel
                                               : width * naturalHeight / naturalWidth;
        if (width > RtfFlattener::kMaxShownPictureWidth) {
            height *= RtfFlattener::kMaxShownPictureWidth / width;
            width = RtfFlattener::kMaxShownPictureWidth;
        }
        m_builder.appendPicture(image, QSizeF(width, height));
    }

    void bodyControlWord(QByteArrayView word, const std::optional<long long>& parameter)
    {
        CharacterState& c = m_state.character;
        ParagraphState& p = m_state.paragraph;
        if (RtfTokenizer::isParagraphBreak(word)) {
            m_builder.endParagraph(blockStyle());
        } else if (RtfTokenizer::isLineBreak(word)) {
            m_builder.appendText(QString(QChar::LineSeparator), charStyle());
        } else if (RtfTokenizer::isTab(word)) {
            m_builder.appendText(u"\t", charStyle());
        } else if (word == "deff" && parameter) {
            m_defaultFont = *parameter;
        } else if (word == "plain") {
            c = CharacterState();
        } else if (word == "pard") {
            p = ParagraphState();
        } else if (word == "b") {
            c.bold = isOn(parameter);
        } else if (word == "i") {
            c.italic = isOn(parameter);
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw"
            || word == "uldash" || word == "ulwave" || word == "ulth") {
            c.underline = isOn(parameter);
        } else if (word == "ulnone") {
            c.underline = false;
        } else if (word == "strike" || word == "striked") {
            c.strike = isOn(parameter);
        } else if (word == "fs") {
            c.halfPoints = std::clamp(parameter.value_or(kDefaultHalfPoints), 1LL, kMaxHalfPoints);
        } else if (word == "f" && parameter) {
            c.font = *parameter;
        } else if (word == "cf") {
            c.colour = parameter.value_or(0);
        } else if (word == "ql") {
            p.alignment = Doc::Alignment::left;
        } else if (word == "qc") {
            p.alignment = Doc::Alignment::centre;
        } else if (word == "qr") {
            p.alignment = Doc::Alignment::right;
        } else if (word == "qj") {
            p.alignment = Doc::Alignment::justify;
        } else if (word == "li") {
            p.leftIndent = clamped(parameter, kMaxTwips);
        } else if (word == "ri") {
            p.rightIndent = clamped(parameter, kMaxTwips);
        } else if (word == "fi") {
            p.firstLineIndent = clamped(parameter, kMaxTwips);
        } else if (word == "sb") {
            p.spaceBefore = clamped(parameter, kMaxTwips);
        } else if (word == "sa") {
            p.spaceAfter = clamped(parameter, kMaxTwips);
        }
    }

    // One entry a ';'. The entry's name is interned once, so a table of any length costs one
    // lookup per entry.
    void readFontTableText(QStringView characters)
    {
        for (const QChar ch : characters) {
            if (ch != u';') {
                if (m_fontName.size() < Doc::kMaxNameLength)
                    m_fontName.append(ch);
                continue;
            }
            const QString name = m_fontName.trimmed();
            if (m_tableFont >= 0 && !name.isEmpty()) {
                const qint16 family = m_builder.family(name);
                if (family >= 0)
                    m_fonts.insert(m_tableFont, family);
            }
            m_fontName.clear();
            m_tableFont = -1;
        }
    }

    RichDocumentBuilder::CharStyle charStyle() const
    {
        const CharacterState& c = m_state.character;
        RichDocumentBuilder::CharStyle style;
        if (c.bold)
            style.flags |= Doc::bold;
        if (c.italic)
            style.flags |= Doc::italic;
        if (c.underline)
            style.flags |= Doc::underline;
        if (c.strike)
            style.flags |= Doc::strike;
        style.pixelSize = quint16((c.halfPoints + 1) / 2);
        const long long font = c.font >= 0 ? c.font : m_defaultFont;
        style.family = m_fonts.value(font, -1);
        if (c.colour > 0 && c.colour < static_cast<long long>(m_colours.size())
            && m_colours.at(c.colour).isValid()) {
            style.colour = m_colours.at(c.colour).rgba();
            style.hasColour = true;
        }
        return style;
    }

    RichDocumentBuilder::BlockStyle blockStyle() const
    {
        const ParagraphState& p = m_state.paragraph;
        RichDocumentBuilder::BlockStyle style;
        style.alignment = p.alignment;
        style.leftMargin = double(p.leftIndent) / kTwipsPerPixel;
        style.rightMargin = double(p.rightIndent) / kTwipsPerPixel;
        style.textIndent = double(p.firstLineIndent) / kTwipsPerPixel;
        style.topMargin = double(p.spaceBefore) / kTwipsPerPixel;
        style.bottomMargin = double(p.spaceAfter) / kTwipsPerPixel;
        return style;
    }

    RichDocumentBuilder m_builder;
    std::vector<GroupState> m_stack;
    GroupState m_state;
    QHash<long long, qint16> m_fonts;
    long long m_defaultFont = 0;
    long long m_tableFont = -1;
    QString m_fontName;
    QList<QColor> m_colours;
    QColor m_tableColour;
    bool m_finished = false;
    std::optional<Picture> m_picture;
    std::size_t m_pictureDepth = 0;
};

} // namespace

std::optional<BoundedRichDocument> RtfFlattener::flatten(const QByteArray& rtf)
{
    DocumentSink sink;
    if (!RtfTokenizer::tokenize(rtf, sink))
        return std::nullopt;
    sink.finish();
    return sink.document();
}
