#include "lib/platform/memory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

long resident_mb() {
    std::ifstream f("/proc/self/statm");
    long gesamt = 0, resident = 0;
    f >> gesamt >> resident;
    return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

}  // namespace

// Small blocks freed between a few that stay: the heap cannot shrink from its top, only the
// release gives the pages in between back.
TEST(Speicher, FreieSeitenZwischenBelegtenGehenZurueck) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    std::vector<std::unique_ptr<char[]>> bleiben;
    {
        std::vector<std::unique_ptr<char[]>> bloecke;
        for (int i = 0; i < 200000; ++i) {
            auto b = std::make_unique<char[]>(1000);
            std::memset(b.get(), 1, 1000);
            (i % 100 == 99 ? bleiben : bloecke).push_back(std::move(b));
        }
    }
    const long vorher = resident_mb();
    platform::release_free_memory();
    EXPECT_LT(resident_mb(), vorher - 100) << "vorher " << vorher << " MB";
}
