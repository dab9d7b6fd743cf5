/*
 * Checks that TesseractLibrary loads the recogniser library only on the first call to shared(),
 * and that later calls return the same instance. It also checks that a library name that cannot be
 * found leaves the object unloaded, with an error that names it and null function pointers.
 */
#include "Pro/OCR/TesseractLibrary.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Looks for the library's name in the memory map of this process, a Linux proc file.
bool mappedIntoThisProcess(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// One test, so the first half runs before anything in this process has loaded the library.
TEST(TesseractLibraryTest, LoadsOnlyWhenFirstAskedAndExplainsAMissingLibrary)
{
    EXPECT_FALSE(mappedIntoThisProcess("libtesseract"))
        << "the recogniser is linked into the program instead of loaded on first use";

    // This first call is what must load the library.
    const TesseractLibrary& shared = TesseractLibrary::shared();
    ASSERT_TRUE(shared.loaded()) << shared.errorString().toStdString();
    EXPECT_TRUE(mappedIntoThisProcess("libtesseract"));
    EXPECT_NE(shared.setDynamicThreads, nullptr);
    EXPECT_EQ(&TesseractLibrary::shared(), &shared);

    const TesseractLibrary missing(QStringLiteral("vellisent-no-such-recogniser"), 5);
    EXPECT_FALSE(missing.loaded());
    EXPECT_TRUE(missing.errorString().contains(QStringLiteral("vellisent-no-such-recogniser")))
        << missing.errorString().toStdString();
    EXPECT_EQ(missing.create, nullptr);
}

} // namespace
