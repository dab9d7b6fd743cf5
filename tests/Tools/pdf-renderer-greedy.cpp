// pdf-renderer-greedy: stands in for vellisent-render (named by VELLISENT_RENDERER) and
// takes memory until none is left, as the PDF library does on a decompression bomb: it touches
// 16 MiB after 16 MiB until an allocation fails, then aborts as the library does when it runs
// out. Before that it writes how much it held to the file named by
// VELLISENT_TEST_GREEDY_REPORT, so a test can see the limit it ran into.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

int main()
{
    constexpr size_t chunk = 16 * 1024 * 1024;
    std::vector<char*> held;
    held.reserve(1 << 16);
    size_t total = 0;
    // Bounded in case no limit applies, so a broken test cannot take the machine's memory.
    while (total < (size_t(2) << 30)) {
        char* block = static_cast<char*>(std::malloc(chunk));
        if (!block)
            break;
        std::memset(block, 1, chunk);
        held.push_back(block);
        total += chunk;
    }
    if (const char* report = std::getenv("VELLISENT_TEST_GREEDY_REPORT")) {
        if (FILE* file = std::fopen(report, "w")) {
            std::fprintf(file, "%zu\n", total);
            std::fclose(file);
        }
    }
    std::abort();
}
