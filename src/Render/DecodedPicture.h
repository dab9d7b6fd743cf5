#pragma once

#include <QImage>
#include <QSize>

// A picture the renderer decoded, as the program received and checked it: pixels of at most the
// size asked for, and the size the picture itself has.
struct DecodedPicture
{
    QImage image;
    QSize sourceSize;
};
