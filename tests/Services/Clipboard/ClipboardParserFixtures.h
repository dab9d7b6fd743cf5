/*
 * Helpers the parser tests share: a small fixed picture, the bytes of a fixture file from the
 * source tree, and a way to set a file's times to the nanosecond.
 */
#pragma once

// What the parser's tests copy: a small picture and the files of a few programs' copies.

#include "Support/PngFixtures.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace parserfixtures {

const QString kFixtures = QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/Services/Clipboard/fixtures");

inline QImage samplePicture()
{
    // Channels stay in range: x*30 reaches 180 at x=6 and y*50 reaches 200 at y=4.
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 50, 90));
    }
    return image;
}

inline QByteArray fixture(const QString& name)
{
    QFile file(kFixtures + QLatin1Char('/') + name);
    // On failure the name is reported and empty bytes come back.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

inline void setModificationTime(const QString& path, time_t seconds, long nanoseconds)
{
    const timespec times[2] = { { seconds, nanoseconds }, { seconds, nanoseconds } };
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace parserfixtures
