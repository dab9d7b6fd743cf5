#include "Render/Child/BoundedImageReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <mutex>
#include <optional>
#include <png.h>
#include <vector>

namespace {

using Decoded = Result<QImage, ImageDecodeError>;

Decoded unreadable(QSize declared = {})
{
    return Decoded::failure({ ImageDecodeError::Reason::unreadable, declared });
}

Decoded tooLarge(QSize declared)
{
    return Decoded::failure({ ImageDecodeError::Reason::tooLarge, declared });
}

bool overLimits(const QSize& size, qint64 maxPixels)
{
    return size.width() > BoundedImageReader::kMaxSide
        || size.height() > BoundedImageReader::kMaxSide
        || qint64(size.width()) * qint64(size.height()) > maxPixels;
}

QImage scaledDown(QImage image, const BoundedImageReader::Options& options)
{
    if (!options.scaledTo.isValid() || options.scaledTo.isEmpty() || image.isNull())
        return image;
    const QSize wanted = image.size().scaled(options.scaledTo, options.scaleMode);
    if (wanted.width() >= image.width() || wanted.height() >= image.height())
        return image;
    return image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- PNG ----------------------------------------------------------------------------------

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kPngSignatureSize = 8;

struct PngScan
{
    bool readable = false;
    bool tooLarge = false;
    QSize declared;
};

// Walks the chunk headers before libpng sees any: the header's size, and whether a chunk
// declares more metadata than is ever read. libpng would refuse such a chunk too, but only
// after the chunks before it were read; refusing up front also tells a bomb from a damaged file.
PngScan scanPng(const QByteArray& bytes)
{
    PngScan scan;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype offset = kPngSignatureSize;
    bool first = true;
    while (offset + 8 <= size) {
        const quint32 length = qFromBigEndian<quint32>(data + offset);
        const QByteArrayView type(reinterpret_cast<const char*>(data + offset + 4), 4);
        if (length > 0x7fffffffu)
            return scan; // not a PNG chunk length at all
        if (first) {
            // The header comes first and holds the size: a PNG without one is not a PNG.
            if (type != "IHDR" || length != 13 || offset + 8 + 13 > size)
                return scan;
            scan.declared
                = QSize(int(qMin<quint32>(qFromBigEndian<quint32>(data + offset + 8), 0x7fffffffu)),
                    int(qMin<quint32>(qFromBigEndian<quint32>(data + offset + 12), 0x7fffffffu)));
            scan.readable = true;
            first = false;
        } else if (type != "IDAT" && qint64(length) > BoundedImageReader::kMaxMetadataBytes) {
            scan.tooLarge = true;
            return scan;
        }
        if (type == "IEND")
            break;
        offset += 12 + qsizetype(length);
    }
    return scan;
}

struct PngInput
{
    const uchar* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
};

// Everything the decode touches after setjmp() lives here, built before it: a longjmp out of
// libpng must not skip a destructor.
struct PngDecode
{
    PngInput input;
    QImage image;
    std::vector<png_bytep> rows;
};

void readPngBytes(png_structp png, png_bytep out, size_t count)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->offset)
        png_error(png, "truncated");
    std::memcpy(out, input->data + input->offset, count);
    input->offset += count;
}

[[noreturn]] void failPng(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp)
{ }

// One libpng read of input, held to the limits every PNG read is held to before it reads a byte,
// and destroyed with the holder. Declared before setjmp(), so a longjmp out of libpng skips none
// of it.
class PngRead
{
public:
    explicit PngRead(PngInput& input)
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning))
        , m_info(m_png ? png_create_info_struct(m_png) : nullptr)
    {
        if (!made())
            return;
        png_set_read_fn(m_png, &input, readPngBytes);
        png_set_user_limits(m_png, BoundedImageReader::kMaxSide, BoundedImageReader::kMaxSide);
        png_set_chunk_cache_max(m_png, 64);
        png_set_chunk_malloc_max(m_png, BoundedImageReader::kMaxMetadataBytes);
        // Text, ICC profiles, timestamps and unknown chunks are never read into memory: only the
        // header, palette, transparency, pixel data and end are processed.
        png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_benign_errors(m_png, 1);
    }
    ~PngRead()
    {
        if (m_png)
            png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
    }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    bool made() const { return m_png && m_info; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

    // Reads up to the pixel data; a picture past the limits ends the read (png_error).
    QSize readHeader(qint64 maxPixels)
    {
        png_read_info(m_png, m_info);
        const QSize size(
            int(png_get_image_width(m_png, m_info)), int(png_get_image_height(m_png, m_info)));
        if (overLimits(size, maxPixels))
            png_error(m_png, "over the limits");
        return size;
    }

private:
    png_structp m_png;
    png_infop m_info;
};

// Decodes into state.image (ARGB32, or RGB32 when opaque); false when libpng gives up.
bool decodePngInto(PngDecode& state, qint64 maxPixels)
{
    PngRead read(state.input);
    if (!read.made())
        return false;
    if (setjmp(png_jmpbuf(read.png()))) {
        state.image = QImage();
        return false;
    }
    const QSize size = read.readHeader(maxPixels);
    const int colorType = png_get_color_type(read.png(), read.info());
    png_set_expand(read.png());
    png_set_scale_16(read.png());
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(read.png());
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA)
        || png_get_valid(read.png(), read.info(), PNG_INFO_tRNS);
    // Qt's own 32-bit layouts (one 0xAARRGGBB word a pixel), which paint and scale fastest.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(read.png());
    if (!alpha)
        png_set_filler(read.png(), 0xff, PNG_FILLER_AFTER);
#else
    if (alpha)
        png_set_swap_alpha(read.png());
    else
        png_set_filler(read.png(), 0xff, PNG_FILLER_BEFORE);
#endif
    png_set_interlace_handling(read.png());
    png_read_update_info(read.png(), read.info());
    if (png_get_rowbytes(read.png(), read.info()) != size_t(size.width()) * 4)
        png_error(read.png(), "unexpected row layout");

    state.image = QImage(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (state.image.isNull())
        png_error(read.png(), "no memory for the pixels");
    state.rows.resize(size.height());
    for (int y = 0; y < size.height(); ++y)
        state.rows[y] = state.image.scanLine(y);
    png_read_image(read.png(), state.rows.data());
    png_read_end(read.png(), nullptr);
    return true;
}

// What a check touches after setjmp(), built before it, as for a decode.
struct PngCheck
{
    PngInput input;
    std::vector<png_byte> row;
    QSize size;
};

// Decodes every row of every pass into one row's buffer, as they are stored (no expansion): the
// same reading as decodePngInto, checksums and compressed stream through the end chunk, without
// the picture's pixels ever held. false when libpng gives up.
bool checkPngRows(PngCheck& state, qint64 maxPixels)
{
    PngRead read(state.input);
    if (!read.made())
        return false;
    if (setjmp(png_jmpbuf(read.png())))
        return false;
    const QSize size = read.readHeader(maxPixels);
    const int passes = png_set_interlace_handling(read.png());
    png_read_update_info(read.png(), read.info());
    state.row.resize(png_get_rowbytes(read.png(), read.info()));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y)
            png_read_row(read.png(), state.row.data(), nullptr);
    }
    png_read_end(read.png(), nullptr);
    state.size = size;
    return true;
}

// The refusals every PNG meets before libpng reads it, or nothing.
std::optional<ImageDecodeError> refusedBeforeReading(const PngScan& scan, qint64 maxPixels)
{
    if (!scan.readable)
        return ImageDecodeError { ImageDecodeError::Reason::unreadable, {} };
    if (scan.tooLarge)
        return ImageDecodeError { ImageDecodeError::Reason::metadataTooLarge, scan.declared };
    if (overLimits(scan.declared, maxPixels))
        return ImageDecodeError { ImageDecodeError::Reason::tooLarge, scan.declared };
    return std::nullopt;
}

PngInput inputOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()), 0 };
}

Decoded decodePng(const QByteArray& bytes, const BoundedImageReader::Options& options)
{
    const PngScan scan = scanPng(bytes);
    if (const auto refused = refusedBeforeReading(scan, options.maxPixels))
        return Decoded::failure(*refused);
    PngDecode state;
    state.input = inputOf(bytes);
    if (!decodePngInto(state, options.maxPixels))
        return unreadable(scan.declared);
    state.rows = {};
    return scaledDown(std::move(state.image), options);
}

// ---- HEIF ---------------------------------------------------------------------------------

void initHeif()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

struct HeifContextDeleter
{
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleDeleter
{
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifOptionsDeleter
{
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

void releaseHeifImage(void* image)
{
    heif_image_release(static_cast<heif_image*>(image));
}

Decoded decodeHeif(const QByteArray& bytes, const BoundedImageReader::Options& options)
{
    initHeif();
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        return unreadable();
    // libheif refuses larger sides itself while it parses the container.
    heif_context_set_maximum_image_size_limit(context.get(), BoundedImageReader::kMaxSide);
    // Tiles are decoded one after the other, so no more than one tile's decoder state is held.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error error = heif_context_read_from_memory_without_copy(
        context.get(), bytes.constData(), size_t(bytes.size()), nullptr);
    if (error.code != heif_error_Ok) {
        if (error.subcode == heif_suberror_Security_limit_exceeded)
            return tooLarge({});
        return unreadable();
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return unreadable();
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    // The stored size before any rotation, and the size shown after it: both are checked, so
    // that neither a rotated nor an unrotated picture is decoded past the limits.
    const QSize declared(
        heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    const QSize stored(heif_image_handle_get_ispe_width(handle.get()),
        heif_image_handle_get_ispe_height(handle.get()));
    if (declared.isEmpty())
        return unreadable();
    if (overLimits(declared, options.maxPixels) || overLimits(stored, options.maxPixels))
        return tooLarge(declared);

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    std::unique_ptr<heif_decoding_options, HeifOptionsDeleter> decoding(
        heif_decoding_options_alloc());
    decoding->convert_hdr_to_8bit = 1;
    heif_image* image = nullptr;
    error = heif_decode_image(
        handle.get(), &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, decoding.get());
    if (error.code != heif_error_Ok || !image)
        return unreadable(declared);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    uchar* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0
        || overLimits(QSize(width, height), options.maxPixels)) {
        heif_image_release(image);
        return unreadable(declared);
    }
    // The decoded pixels are used in place, turned into Qt's 32-bit layout (one 0xAARRGGBB word
    // a pixel) where they lie; the picture owns them from here.
    for (int y = 0; y < height; ++y) {
        uchar* pixel = pixels + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x, pixel += 4) {
            const QRgb argb = qRgba(pixel[0], pixel[1], pixel[2], alpha ? pixel[3] : 0xff);
            std::memcpy(pixel, &argb, 4);
        }
    }
    QImage picture(pixels, width, height, stride,
        alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, releaseHeifImage, image);
    if (picture.isNull()) {
        heif_image_release(image);
        return unreadable(declared);
    }
    return scaledDown(std::move(picture), options);
}

// ---- JPEG ---------------------------------------------------------------------------------

struct JpegScan
{
    QSize declared;
    int components = 0;
    bool progressive = false;
    int scans = 0;
};

// Walks the markers of a JPEG: its frame header, and how many scans follow (each scan's
// entropy-coded data is skipped up to the next marker). Stops early once the scans are too many.
JpegScan scanJpeg(const QByteArray& bytes)
{
    JpegScan scan;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype offset = 2;
    while (offset + 1 < size) {
        if (data[offset] != 0xFF) {
            ++offset; // inside entropy-coded data
            continue;
        }
        const uchar marker = data[offset + 1];
        offset += 2;
        if (marker == 0xFF) {
            --offset; // fill byte
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // stuffed byte, TEM, restart markers, SOI: no length
        if (marker == 0xD9)
            break;
        if (offset + 2 > size)
            break;
        const qsizetype length = (qsizetype(data[offset]) << 8) | data[offset + 1];
        if (length < 2)
            break;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (frame && offset + 8 <= size && !scan.declared.isValid()) {
            scan.declared = QSize((int(data[offset + 5]) << 8) | data[offset + 6],
                (int(data[offset + 3]) << 8) | data[offset + 4]);
            scan.components = data[offset + 7];
            scan.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        }
        if (marker == 0xDA && ++scan.scans > PictureRequest::maxJpegScans)
            break;
        offset += length;
    }
    return scan;
}

// ---- everything else ----------------------------------------------------------------------

void limitQtAllocations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt counts in MiB and checks the pixel buffer only; the pixel limit at 4 bytes a pixel,
        // rounded up.
        QImageReader::setAllocationLimit(
            int((BoundedImageReader::kMaxPixels * 4 + (1 << 20) - 1) >> 20));
    });
}

Decoded decodeWithQt(const QByteArray& bytes, const BoundedImageReader::Options& options)
{
    limitQtAllocations();
    if (bytes.startsWith("\xFF\xD8")) {
        const JpegScan jpeg = scanJpeg(bytes);
        const qint64 coefficients = qint64(qMax(jpeg.declared.width(), 0))
            * qMax(jpeg.declared.height(), 0) * jpeg.components * 2;
        if (jpeg.scans > PictureRequest::maxJpegScans
            || (jpeg.progressive
                && coefficients > PictureRequest::maxProgressiveJpegCoefficientBytes))
            return tooLarge(jpeg.declared);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return unreadable();
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The header's size is checked before a single pixel is decoded: a few hundred bytes can
    // claim a picture of gigabytes.
    const QSize declared = reader.size();
    if (declared.isValid() && overLimits(declared, options.maxPixels))
        return tooLarge(declared);
    QSize wanted = declared;
    if (declared.isValid() && !declared.isEmpty() && options.scaledTo.isValid()
        && !options.scaledTo.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const QSize scaled = declared.scaled(options.scaledTo, options.scaleMode);
        if (scaled.width() < declared.width() && scaled.height() < declared.height())
            wanted = scaled;
    }
    // A drawing has no pixels of its own: one declaring a giant size is drawn smaller.
    const QByteArray format = reader.format();
    if ((format == "svg" || format == "svgz") && wanted.isValid()
        && qint64(wanted.width()) * wanted.height() > PictureRequest::maxDrawingPixels) {
        const double shrink = std::sqrt(
            double(PictureRequest::maxDrawingPixels) / (double(wanted.width()) * wanted.height()));
        wanted
            = QSize(qMax(1, int(wanted.width() * shrink)), qMax(1, int(wanted.height() * shrink)));
    }
    if (wanted != declared)
        reader.setScaledSize(wanted);
    QImage image;
    if (!reader.read(&image))
        return unreadable(declared);
    if (overLimits(image.size(), options.maxPixels))
        return tooLarge(image.size());
    return scaledDown(std::move(image), options);
}

// The size a picture's header declares, for an input refused before it is decoded.
QSize headerSize(const QByteArray& head)
{
    QBuffer buffer;
    buffer.setData(head);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return QImageReader(&buffer).size();
}

} // namespace

bool BoundedImageReader::isPng(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayView(kPngSignature, kPngSignatureSize));
}

bool BoundedImageReader::isHeif(const QByteArray& bytes)
{
    if (bytes.size() < 12)
        return false; // shorter than the file-type box's start
    const heif_filetype_result type
        = heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()),
            int(qMin<qsizetype>(bytes.size(), 4096)));
    return type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported;
}

Result<QImage, ImageDecodeError> BoundedImageReader::decode(
    const QByteArray& bytes, const Options& given)
{
    Options options = given;
    options.maxPixels = qMin(options.maxPixels, kMaxPixels);
    if (bytes.size() > kMaxInputBytes) {
        QSize declared = isPng(bytes) ? scanPng(bytes.first(4096)).declared
                                      : headerSize(bytes.first(64 * 1024));
        return tooLarge(declared);
    }
    if (bytes.isEmpty())
        return unreadable();
    if (isPng(bytes))
        return decodePng(bytes, options);
    if (isHeif(bytes))
        return decodeHeif(bytes, options);
    return decodeWithQt(bytes, options);
}

Result<BoundedImageReader::CheckedPng, ImageDecodeError> BoundedImageReader::checkPng(
    const QByteArray& bytes)
{
    using Checked = Result<CheckedPng, ImageDecodeError>;
    if (bytes.size() > kMaxInputBytes)
        return Checked::failure(
            { ImageDecodeError::Reason::tooLarge, scanPng(bytes.first(4096)).declared });
    if (!isPng(bytes))
        return Checked::failure({});
    const PngScan scan = scanPng(bytes);
    if (const auto refused = refusedBeforeReading(scan, kMaxPixels))
        return Checked::failure(*refused);
    PngCheck state;
    state.input = inputOf(bytes);
    if (!checkPngRows(state, kMaxPixels))
        return Checked::failure({ ImageDecodeError::Reason::unreadable, scan.declared });
    return CheckedPng { state.size, qsizetype(state.input.offset) };
}

Result<QImage, ImageDecodeError> BoundedImageReader::decodeFile(
    const QString& path, const Options& options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable();
    if (file.size() > kMaxInputBytes) {
        const QByteArray head = file.read(64 * 1024);
        return tooLarge(isPng(head) ? scanPng(head).declared : headerSize(head));
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() > kMaxInputBytes)
        return tooLarge({}); // it grew while being read
    return decode(bytes, options);
}
