/*
 * Works out the program folder, the database file and the data folder, in that order, since each
 * can depend on the one before.
 */
#include "core/pfade.hpp"

#include <cstdlib>

namespace kern {

std::filesystem::path BASE;
std::filesystem::path DB;
std::filesystem::path DATEN_DIR;

namespace fs = std::filesystem;

fs::path programmordner_fuer(const fs::path& exe) {
    const fs::path dir = fs::absolute(exe).parent_path();
    if (fs::is_directory(dir / "templates")) return dir;
    return dir.parent_path();
}

void pfade_bestimmen(const fs::path& base) {
    if (!base.empty()) {
        BASE = fs::absolute(base);
    } else {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        // Without a readable link to the executable, the working directory serves as the base.
        BASE = ec ? fs::current_path() : programmordner_fuer(exe);
    }
    const char* env = std::getenv("TAVELUND_DB");
    DB = env && *env ? fs::path(env) : BASE / "buchungen.db";
    // Made absolute first, because a bare file name has an empty parent path.
    DATEN_DIR = fs::absolute(DB).parent_path();
}

}  // namespace kern
