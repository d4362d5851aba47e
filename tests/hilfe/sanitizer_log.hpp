#pragma once
// A started program writes its sanitizer reports into its own log (its standard error goes
// there), which lies in a folder the test removes. Under the sanitized suite such a log is
// kept in the report folder named by TAVELUND_SANITIZER_BERICHTE, so the run fails on it even
// when the test passed.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/hilfe/datei.hpp"

namespace testhilfe {

inline bool hat_sanitizer_bericht(const std::string& text) {
    static const std::regex muster(
        ": runtime error: |ERROR: (Address|Leak)Sanitizer|SUMMARY: (Address|Leak|UndefinedBehavior)"
        "Sanitizer");
    return std::regex_search(text, muster);
}

// Copies `log` (and its rotated predecessor) into the report folder when it holds a report.
inline void sanitizer_log_sichern(const std::filesystem::path& log) {
    const char* ziel = std::getenv("TAVELUND_SANITIZER_BERICHTE");
    if (!ziel || !*ziel) return;
    for (const auto& datei : {log, std::filesystem::path(log.string() + ".alt")}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(datei, ec)) continue;
        if (!hat_sanitizer_bericht(lesen(datei))) continue;
        static std::atomic<int> nummer = 0;
        const std::filesystem::path kopie =
            std::filesystem::path(ziel) /
            ("programm-log." + std::to_string(::getpid()) + "." + std::to_string(++nummer) + "." +
             datei.filename().string());
        std::filesystem::copy_file(datei, kopie, std::filesystem::copy_options::overwrite_existing,
                                   ec);
    }
}

}  // namespace testhilfe
