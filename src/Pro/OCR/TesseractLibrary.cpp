/*
 * Loads the Tesseract C library with QLibrary and resolves each entry point into the
 * function-pointer members. The first missing symbol becomes the error text, and loaded() reports
 * whether all of them were found. One instance lives in a function-local static, built on the
 * first call to shared().
 */
#include "Pro/OCR/TesseractLibrary.h"

namespace {

// Stores the symbol, null when absent, into `function`. Only the first miss is recorded, so the
// error names the file and the earliest missing entry point.
template<typename Function>
bool resolve(QLibrary& library, const char* name, Function& function, QString& error)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function && error.isEmpty()) {
        error = QStringLiteral("%1 has no %2").arg(library.fileName(), QLatin1String(name));
    }
    return function != nullptr;
}

} // namespace

const TesseractLibrary& TesseractLibrary::shared()
{
    // Constructed once, and thread-safely, on first use; the version 5 makes QLibrary look for the
    // .so.5 file.
    static const TesseractLibrary library(QStringLiteral("tesseract"), 5);
    return library;
}

TesseractLibrary::TesseractLibrary(const QString& fileName, int version)
    : m_library(fileName, version)
{
    // Keeps the code mapped even after the QLibrary object is released, since the library's helper
    // threads may still be running it.
    m_library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return;
    }
    QString error;
    // `&=` instead of `&&`, so every symbol is still looked up after a miss and each pointer gets
    // its value.
    bool all = true;
    all &= resolve(m_library, "TessBaseAPICreate", create, error);
    all &= resolve(m_library, "TessBaseAPIDelete", destroy, error);
    all &= resolve(m_library, "TessBaseAPIInit2", init, error);
    all &= resolve(m_library, "TessBaseAPISetPageSegMode", setPageSegMode, error);
    all &= resolve(m_library, "TessBaseAPISetImage", setImage, error);
    all &= resolve(m_library, "TessBaseAPISetSourceResolution", setSourceResolution, error);
    all &= resolve(m_library, "TessBaseAPIRecognize", recognize, error);
    all &= resolve(m_library, "TessBaseAPIGetIterator", iterator, error);
    all &= resolve(m_library, "TessResultIteratorDelete", deleteIterator, error);
    all &= resolve(m_library, "TessResultIteratorNext", next, error);
    all &= resolve(m_library, "TessResultIteratorGetUTF8Text", utf8Text, error);
    all &= resolve(m_library, "TessDeleteText", deleteText, error);
    all &= resolve(m_library, "TessMonitorCreate", createMonitor, error);
    all &= resolve(m_library, "TessMonitorDelete", deleteMonitor, error);
    all &= resolve(m_library, "TessMonitorSetCancelFunc", setCancelFunction, error);
    all &= resolve(m_library, "TessMonitorSetCancelThis", setCancelThis, error);
    // Looked up through the library's own dependencies, where its OpenMP runtime is.
    setDynamicThreads = reinterpret_cast<void (*)(int)>(m_library.resolve("omp_set_dynamic"));
    m_loaded = all;
    m_error = error;
}
