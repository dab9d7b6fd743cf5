/*
 * Builds a QTextDocument from RTF by letting the shared tokenizer drive a DocumentSink, which
 * writes through one QTextCursor. The sink mirrors the tokenizer's groups with a stack of
 * character and paragraph state that is saved on '{' and restored on '}', so a formatting word
 * changes only the group it appears in. The font and colour tables fill lookups that later text
 * formats index into. A \pict group gathers its hex bytes and is decoded and inserted when that
 * group closes. read wraps the whole pass in one edit block and calls finish last, so the final
 * paragraph gets its format.
 */
#include "Utils/RtfDocumentReader.h"

#include "Utils/RtfTokenizer.h"
#include "Utils/TextDocumentBounds.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

// 24 half-points is a 12-point font; \fs with no number and \plain both come back to it.
constexpr int kDefaultHalfPoints = 24;
constexpr double kTwipsPerPixel = 20.0;
// Sizes beyond these come only from broken or hostile documents.
constexpr long long kMaxHalfPoints = 2 * 400;
// 40,000 twips is 2,000 pixels at kTwipsPerPixel; indents and spacing are clamped to plus or minus
// this, and font sizes to 800 half-points.
constexpr long long kMaxTwips = 20 * 2000;

// Pictures inside a document: the bytes one may take, the pixels the document's own
// declaration may claim (the decoder checks the picture's header against the same limit), and
// the size kept: no larger than the preview shows it, nor wider on screen than the pane.
constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxPicturePixels = 100'000'000;
// Side of the square box handed to the decoder; an image returned larger than it on either side is
// dropped.
constexpr int kMaxKeptPictureSide = 2048;
// In pixels; a picture shown wider is scaled down with its height in proportion.
constexpr double kMaxShownPictureWidth = 360.0;

// True for any non-positive side as well as for an area above the limit: 10,000 by 10,001 is
// 100,010,000 and fails. Both sides are at most 40,000,000 after pictureControlWord's clamp, so
// the product fits in 64 bits.
bool exceedsPixelLimit(qint64 width, qint64 height)
{
    return width <= 0 || height <= 0 || width * height > kMaxPicturePixels;
}

// Decodes PNG or JPEG bytes under the picture limits; a null image when they are broken, of
// another kind than the document says, or claim more than the limits allow.
QImage decodePicture(const RtfDocumentReader::PictureDecoder& decoder, const QByteArray& bytes,
    const QByteArray& format)
{
    // With no decoder given, every picture is left out.
    if (!decoder)
        return {};
    if (bytes.size() > kMaxPictureBytes)
        return {};
    // The bytes must open with the signature of the kind the document declared: the PNG signature
    // for png, and the JPEG start-of-image marker otherwise, which here can only mean jpeg.
    const bool matches = format == "png" ? bytes.startsWith("\x89PNG\r\n\x1a\n")
                                         : bytes.startsWith("\xFF\xD8\xFF");
    if (!matches)
        return {};
    // The decoder is asked to fit the 2048-square box; a result that still exceeds it on either
    // side is refused rather than kept.
    const QImage image = decoder(bytes, QSize(kMaxKeptPictureSide, kMaxKeptPictureSide));
    if (image.width() > kMaxKeptPictureSide || image.height() > kMaxKeptPictureSide)
        return {};
    return image;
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
    // True after a high nibble, while the last byte still waits for its low one.
    bool halfByte = false;
    // Set once the limit is reached; the picture is then never inserted.
    bool tooLarge = false;

    // Two hex digits make one byte: '8' appends 0x80 and sets halfByte, then 'A' ORs in 0x0A to
    // give 0x8A. Any other character, spaces included, is skipped without disturbing the pairing.
    // The limit is checked only when a new byte would start; reaching it clears the bytes, and
    // tooLarge then turns every later digit into a no-op.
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
            if (value < 0 || tooLarge)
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
    // Half-points, 1 to kMaxHalfPoints once set by \fs.
    long long halfPoints = kDefaultHalfPoints;
    // -1 means no \f is in force, so charFormat falls back to the \deff font.
    long long font = -1;
    // Index into the colour table; 0 leaves the foreground unset.
    long long colour = 0;
};

struct ParagraphState
{
    Qt::Alignment alignment = Qt::AlignLeft;
    // Indents and spacing are in twips, clamped to kMaxTwips either way.
    long long leftIndent = 0;
    long long rightIndent = 0;
    long long firstLineIndent = 0;
    long long spaceBefore = 0;
    long long spaceAfter = 0;
};

// What one group saves on '{' and gets back on '}'.
struct GroupState
{
    CharacterState character;
    ParagraphState paragraph;
};

// A toggle word is on without a number or with any non-zero one: \b and \b1 set bold, \b0 clears
// it.
bool isOn(const std::optional<long long>& parameter)
{
    return !parameter || *parameter != 0;
}

// A missing number counts as 0; with a limit of 40,000, \li99999 becomes 40,000 and \li-99999
// becomes -40,000.
long long clamped(const std::optional<long long>& parameter, long long limit)
{
    return std::clamp(parameter.value_or(0), -limit, limit);
}

class DocumentSink : public RtfTokenSink
{
public:
    // m_decoder refers to the caller's decoder, so the sink must not outlive it; read keeps both
    // within one call.
    DocumentSink(QTextDocument& document, const RtfDocumentReader::PictureDecoder& decoder)
        : m_cursor(&document)
        , m_decoder(decoder)
    { }

    // The last paragraph takes the formats in force where the document ends: at the close of
    // its outermost group, or at the end of the data when that never comes.
    void finish()
    {
        // The guard stops read's own later call from overwriting this with the state outside the
        // outermost group, which groupClosed restores right after calling finish.
        if (!m_finished)
            m_cursor.setBlockFormat(blockFormat());
        m_finished = true;
    }

    // Every group saves the state whatever its destination; the tokenizer stops reporting groups
    // past its tracked depth, so this stack stays bounded.
    void groupOpened() override { m_stack.push_back(m_state); }
    void groupClosed() override
    {
        // A '}' with no matching '{' is ignored.
        if (m_stack.empty())
            return;
        // The group that held \pict closes while the stack still has the size recorded at \pict,
        // so the picture is inserted before that group's state is dropped.
        if (m_picture && m_stack.size() == m_pictureDepth)
            insertPicture();
        // Size 1 means the document's outermost group is closing.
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
                // Components are clamped to 0..255, and one without a number counts as 0.
                const int value = int(std::clamp(parameter.value_or(0), 0LL, 255LL));
                // The first component of an entry starts from black, so components left unnamed
                // stay 0: \red255; gives pure red.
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
                    // Entries are stored in order, so the entry at index n, counting from 0, is
                    // the one \cfn picks.
                    m_colours.push_back(m_tableColour);
                    m_tableColour = QColor();
                }
            }
            return;
        case RtfDestination::body:
            // Each run takes the character format in force when the tokenizer flushed it.
            m_cursor.insertText(characters.toString(), charFormat());
            return;
        case RtfDestination::picture:
            // Hex outside an open picture is dropped.
            if (m_picture)
                m_picture->appendHex(characters);
            return;
        }
    }

private:
    void pictureControlWord(QByteArrayView word, const std::optional<long long>& parameter)
    {
        if (word == "pict") {
            // Ends with the group it opened in; a picture inside a picture is not one.
            if (!m_picture) {
                m_picture.emplace();
                // groupClosed compares against this to insert the picture when the group holding
                // \pict closes.
                m_pictureDepth = m_stack.size();
            }
            return;
        }
        if (!m_picture)
            return;
        // Every picture parameter is clamped to 0..40,000,000, so a negative or huge \picw cannot
        // overflow exceedsPixelLimit.
        const long long value = std::clamp(parameter.value_or(0), 0LL, kMaxTwips * 1000);
        // The last kind word wins: a metafile or bitmap word after \pngblip clears the format, and
        // the picture is then skipped.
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

    // PNG and JPEG pictures go into the text where they stand; every other kind, and any
    // picture beyond the limits, is left out.
    void insertPicture()
    {
        // The optional is emptied before any early return, so a rejected picture frees its bytes
        // and a later \pict can start afresh.
        const Picture picture = std::move(*m_picture);
        m_picture.reset();
        if (picture.format.isEmpty() || picture.tooLarge || picture.bytes.isEmpty())
            return;
        // The document's own claim is checked before the data is looked at.
        if ((picture.width || picture.height) && exceedsPixelLimit(picture.width, picture.height))
            return;
        const QImage image = decodePicture(m_decoder, picture.bytes, picture.format);
        if (image.isNull())
            return;
        // Width comes from \picwgoal in twips, else from the decoded image; height from \pichgoal,
        // else from the image's aspect ratio (its width is non-zero, since null images returned
        // above). E.g. \picwgoal14400 gives 720; a 400 by 200 image then gets 360, and the cap
        // halves both to 360 by 180.
        double width = picture.goalWidth > 0 ? double(picture.goalWidth) / kTwipsPerPixel
                                             : double(image.width());
        double height = picture.goalHeight > 0 ? double(picture.goalHeight) / kTwipsPerPixel
                                               : width * image.height() / image.width();
        if (width > kMaxShownPictureWidth) {
            height *= kMaxShownPictureWidth / width;
            width = kMaxShownPictureWidth;
        }
        // A per-document counter keeps each resource name distinct, so no picture replaces
        // another's image.
        const QUrl name(QStringLiteral("rtf-picture:%1").arg(++m_pictureCount));
        m_cursor.document()->addResource(QTextDocument::ImageResource, name, image);
        QTextImageFormat format;
        format.setName(name.toString());
        format.setWidth(width);
        format.setHeight(height);
        m_cursor.insertImage(format);
    }

    void bodyControlWord(QByteArrayView word, const std::optional<long long>& parameter)
    {
        CharacterState& c = m_state.character;
        ParagraphState& p = m_state.paragraph;
        // A break first stamps the paragraph it ends with the current paragraph state, then opens
        // the next with the same formats; that one is stamped again at its own break or by finish.
        if (RtfTokenizer::isParagraphBreak(word)) {
            m_cursor.setBlockFormat(blockFormat());
            m_cursor.insertBlock(blockFormat(), charFormat());
        } else if (RtfTokenizer::isLineBreak(word)) {
            m_cursor.insertText(QString(QChar::LineSeparator), charFormat());
        } else if (RtfTokenizer::isTab(word)) {
            m_cursor.insertText(QStringLiteral("\t"), charFormat());
        } else if (word == "deff" && parameter) {
            m_defaultFont = *parameter;
        } else if (word == "plain") {
            // \plain resets only character state and \pard only paragraph state, each to the
            // defaults above.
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
            // No number restores 24; \fs0 becomes 1 and \fs5000 becomes 800.
            c.halfPoints = std::clamp(parameter.value_or(kDefaultHalfPoints), 1LL, kMaxHalfPoints);
        } else if (word == "f" && parameter) {
            c.font = *parameter;
        } else if (word == "cf") {
            // Not clamped here; charFormat checks the index against the colour table.
            c.colour = parameter.value_or(0);
        } else if (word == "ql") {
            p.alignment = Qt::AlignLeft;
        } else if (word == "qc") {
            p.alignment = Qt::AlignHCenter;
        } else if (word == "qr") {
            p.alignment = Qt::AlignRight;
        } else if (word == "qj") {
            p.alignment = Qt::AlignJustify;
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

    // A name may arrive in several text runs, so characters gather in m_fontName until ';'. An
    // entry is kept only with a font number and a non-blank trimmed name, and a repeated number
    // replaces the earlier name; both are reset after each ';'.
    void readFontTableText(QStringView characters)
    {
        for (const QChar ch : characters) {
            if (ch != u';') {
                m_fontName.append(ch);
                continue;
            }
            const QString name = m_fontName.trimmed();
            if (m_tableFont >= 0 && !name.isEmpty())
                m_fonts.insert(m_tableFont, name);
            m_fontName.clear();
            m_tableFont = -1;
        }
    }

    QTextCharFormat charFormat() const
    {
        const CharacterState& c = m_state.character;
        QTextCharFormat format;
        format.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(c.italic);
        format.setFontUnderline(c.underline);
        format.setFontStrikeOut(c.strike);
        // Half-points become the same number of pixels as points, rounding halves up: \fs24 gives
        // 12, \fs25 gives 13.
        format.setProperty(QTextFormat::FontPixelSize, int((c.halfPoints + 1) / 2));
        // An explicit \f wins, else the \deff font, 0 until set; a number absent from the font
        // table leaves the family unset.
        const long long font = c.font >= 0 ? c.font : m_defaultFont;
        const auto family = m_fonts.constFind(font);
        if (family != m_fonts.constEnd())
            format.setFontFamilies(QStringList { *family });
        // Index 0, indices past the table and entries without components leave the default
        // foreground.
        if (c.colour > 0 && c.colour < static_cast<long long>(m_colours.size())
            && m_colours.at(c.colour).isValid())
            format.setForeground(m_colours.at(c.colour));
        return format;
    }

    QTextBlockFormat blockFormat() const
    {
        const ParagraphState& p = m_state.paragraph;
        QTextBlockFormat format;
        format.setAlignment(p.alignment);
        // Twips to pixels: \li720 gives a 36-pixel margin, \fi-360 an 18-pixel hanging first line.
        format.setLeftMargin(double(p.leftIndent) / kTwipsPerPixel);
        format.setRightMargin(double(p.rightIndent) / kTwipsPerPixel);
        format.setTextIndent(double(p.firstLineIndent) / kTwipsPerPixel);
        format.setTopMargin(double(p.spaceBefore) / kTwipsPerPixel);
        format.setBottomMargin(double(p.spaceAfter) / kTwipsPerPixel);
        return format;
    }

    QTextCursor m_cursor;
    const RtfDocumentReader::PictureDecoder& m_decoder;
    std::vector<GroupState> m_stack;
    GroupState m_state;
    QHash<long long, QString> m_fonts;
    long long m_defaultFont = 0;
    // Font number of the table entry being read; -1 between entries.
    long long m_tableFont = -1;
    QString m_fontName;
    QList<QColor> m_colours;
    // The colour entry being read; invalid until its first component.
    QColor m_tableColour;
    bool m_finished = false;
    std::optional<Picture> m_picture;
    // Meaningful only while m_picture holds a value.
    std::size_t m_pictureDepth = 0;
    int m_pictureCount = 0;
};

} // namespace

std::unique_ptr<QTextDocument> RtfDocumentReader::read(
    const QByteArray& rtf, const PictureDecoder& decodePicture)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    DocumentSink sink(*document, decodePicture);
    // One edit block for the whole document: outside one, every insertion into a paragraph
    // re-examines the paragraph so far, and a long table row took seconds.
    QTextCursor edit(document.get());
    edit.beginEditBlock();
    const bool isRtf = RtfTokenizer::tokenize(rtf, sink);
    // Covers input whose outermost group never closes; when it did close, finish has already run
    // and this call does nothing.
    sink.finish();
    edit.endEditBlock();
    // Bytes that are not RTF give null, and the unique_ptr frees the empty document.
    if (!isRtf)
        return nullptr;
    TextDocumentBounds::apply(*document);
    return document;
}
