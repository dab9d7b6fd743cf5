#pragma once

#include <QString>

// A file to decode, opened by the program so that the renderer gets it as a descriptor and never
// needs the file's path (its sandbox refuses the home). Only regular files open; a FIFO or a
// device never stalls the opener. The descriptor closes with the object.
class OpenedFile
{
public:
    explicit OpenedFile(const QString& path);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // -1 when the file could not be opened; the renderer then says it could not read it.
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};
