// pdf-renderer-silent: stands in for vellisent-render (named by VELLISENT_RENDERER) and
// never answers: it takes what the program sends and then waits forever, as a renderer stuck in
// an endless loop inside the PDF library would. Only a kill ends it.

#include <unistd.h>

int main()
{
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    for (;;)
        ::pause();
}
