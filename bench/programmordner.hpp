#pragma once
// A folder of its own from which a bench starts the built program: the data-folder lock is per
// program folder, and the program finds its templates, styles and dictionaries beside it.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench_hilfe {

struct Programmordner {
    std::filesystem::path pfad;
    explicit Programmordner(const std::string& name) {
        namespace fs = std::filesystem;
        std::string muster =
            (fs::temp_directory_path() / ("tavelund-" + name + "-XXXXXX")).string();
        pfad = ::mkdtemp(muster.data());
        const fs::path quelle = TAVELUND_QUELLE;
        fs::copy(quelle / "templates", pfad / "templates", fs::copy_options::recursive);
        fs::create_directory_symlink(quelle / "static", pfad / "static");
        fs::create_directory_symlink(quelle / "sprachen", pfad / "sprachen");
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path() / "tavelund";
        std::error_code ec;
        fs::create_hard_link(bin, pfad / "tavelund", ec);
        if (ec) fs::copy_file(bin, pfad / "tavelund");
        fs::create_directories(pfad / "lokal");
    }
    ~Programmordner() {
        std::error_code ec;
        std::filesystem::remove_all(pfad, ec);
    }
    Programmordner(const Programmordner&) = delete;
    Programmordner& operator=(const Programmordner&) = delete;
};

}  // namespace bench_hilfe
