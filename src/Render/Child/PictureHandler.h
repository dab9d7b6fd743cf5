#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The renderer's picture request (Render/PictureRequest.h): decodes the bytes or the file under
// BoundedImageReader's limits and answers with bounded pixels to show, or, for a copy being
// captured, with the PNG to keep.
QByteArray handlePicture(QByteArrayView body);
