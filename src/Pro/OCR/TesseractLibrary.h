#pragma once

#include <QLibrary>
#include <QString>

#include <tesseract/capi.h>

// Tesseract's C interface, loaded on the first recognition instead of at start. The library
// and what it pulls in (image codecs, an HTTP client, TLS) cost several megabytes of resident
// memory that a program idling in the tray has no use for.
//
// Loaded once per process and never unloaded: the OpenMP helper threads of the library outlive
// any one recognition. Every entry point is safe to call from any thread.
class TesseractLibrary
{
public:
    // The system's libtesseract.so.5, loaded on the first call.
    static const TesseractLibrary& shared();

    // Loads `fileName` with `version` as QLibrary does; a library that is missing or lacks an
    // entry point leaves loaded() false with the reason in errorString().
    TesseractLibrary(const QString& fileName, int version);

    bool loaded() const { return m_loaded; }
    QString errorString() const { return m_error; }

    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) utf8Text = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessMonitorCreate) createMonitor = nullptr;
    decltype(&TessMonitorDelete) deleteMonitor = nullptr;
    decltype(&TessMonitorSetCancelFunc) setCancelFunction = nullptr;
    decltype(&TessMonitorSetCancelThis) setCancelThis = nullptr;
    // OpenMP's switch between a fixed and a load-sized team of helper threads; absent when the
    // library was built without OpenMP.
    void (*setDynamicThreads)(int) = nullptr;

private:
    QLibrary m_library;
    bool m_loaded = false;
    QString m_error;
};
