/*
 * Holds one process-wide file descriptor: take() replaces any other held one and closes it, and
 * endRequest() closes it unless keepForLife() marked it to stay.
 */
#include "Render/Child/HandedFile.h"

#include <unistd.h>

namespace {

int g_descriptor = -1;
bool g_forLife = false;

} // namespace

int HandedFile::descriptor()
{
    return g_descriptor;
}

void HandedFile::take(int descriptor)
{
    // Taking the descriptor already held keeps it open rather than closing it under itself.
    if (g_descriptor >= 0 && g_descriptor != descriptor)
        ::close(g_descriptor);
    g_descriptor = descriptor;
    g_forLife = false;
}

void HandedFile::endRequest()
{
    if (g_forLife || g_descriptor < 0)
        return;
    ::close(g_descriptor);
    g_descriptor = -1;
}

void HandedFile::keepForLife(int descriptor)
{
    g_descriptor = descriptor;
    g_forLife = true;
}
