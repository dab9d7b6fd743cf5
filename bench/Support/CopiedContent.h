#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>

// What the capture benchmarks copy, and the other X client that offers it.

// The test suite's clipboard owner, built beside the benchmarks by the tests' build.
inline QString clipboardOwnerTool()
{
    return QDir::cleanPath(
        QCoreApplication::applicationDirPath() + "/../tests/tools/clipboard-owner");
}

// `size` bytes of letters that differ in every round, so that no copy is a duplicate of the
// one before and nothing compresses it away.
inline QByteArray patternedText(int size, int round)
{
    QByteArray bytes(size, 'x');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + round) % 26);
    const QByteArray tag = QByteArray::number(round) + ' ';
    bytes.replace(0, tag.size(), tag);
    return bytes;
}
