#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QSize>

// Pictures as the tests hand them to the program: the bytes Qt's own writers make of an image,
// and the pieces a PNG is built from byte by byte (numbers, chunks and their checksums, the
// header) for the hand-made ones, the damaged and hostile ones among them.
namespace pngfixtures {

// image in format (PNG unless told) as Qt writes it; a picture Qt cannot write fails the test.
QByteArray encoded(const QImage& image, const char* format = "PNG");
// A picture of one colour.
QImage solid(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32);
// The PNG of a picture of one colour.
QByteArray solidPng(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32);

// value as the four big-endian bytes PNG stores its numbers in.
QByteArray bigEndian(quint32 value);
// The CRC-32 PNG chunks end with.
quint32 crc32Of(QByteArrayView bytes);
// One chunk: length, type, data and its CRC (a wrong one when badCrc).
QByteArray chunk(const char* type, const QByteArray& data, bool badCrc = false);
// The PNG signature and a header for width × height, 8-bit RGBA.
QByteArray pngStart(quint32 width, quint32 height);

} // namespace pngfixtures
