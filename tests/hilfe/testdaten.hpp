#pragma once
// A throw-away data folder with its own database file for one test.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/pfade.hpp"

namespace testhilfe {

struct TempOrdner {
    std::filesystem::path pfad;
    TempOrdner() {
        std::string muster = (std::filesystem::temp_directory_path() / "tavelund-XXXXXX").string();
        pfad = mkdtemp(muster.data());
    }
    ~TempOrdner() {
        std::error_code ec;
        std::filesystem::remove_all(pfad, ec);
    }
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
};

// Points the program's database at a fresh file in a temporary folder.
struct TempDaten : TempOrdner {
    TempDaten() {
        kern::DB = pfad / "buchungen.db";
        kern::DATEN_DIR = pfad;
    }
};

}  // namespace testhilfe
