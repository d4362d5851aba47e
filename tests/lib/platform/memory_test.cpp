#include "lib/platform/memory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

long resident_mb() {
    std::ifstream f("/proc/self/statm");
    long gesamt = 0, resident = 0;
    f >> gesamt >> resident;
    return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Small blocks freed between a few that stay: the heap cannot shrink from its top, only the
// release gives the pages in between back. Gives the blocks that stay.
std::vector<std::unique_ptr<char[]>> freie_seiten_zwischen_belegten() {
    std::vector<std::unique_ptr<char[]>> bleiben, bloecke;
    for (int i = 0; i < 200000; ++i) {
        auto b = std::make_unique<char[]>(1000);
        std::memset(b.get(), 1, 1000);
        (i % 100 == 99 ? bleiben : bloecke).push_back(std::move(b));
    }
    return bleiben;
}

}  // namespace

TEST(Speicher, FreieSeitenZwischenBelegtenGehenZurueck) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    const auto bleiben = freie_seiten_zwischen_belegten();
    const long vorher = resident_mb();
    platform::release_free_memory();
    EXPECT_LT(resident_mb(), vorher - 100) << "vorher " << vorher << " MB";
}

// Asked for on its own thread, the release comes without the caller waiting for it.
TEST(Speicher, FreigabeImHintergrund) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    const auto bleiben = freie_seiten_zwischen_belegten();
    const long vorher = resident_mb();
    platform::release_free_memory_soon();
    // waits for the release itself, however long the loaded machine takes for it
    while (resident_mb() >= vorher - 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SUCCEED();
}
