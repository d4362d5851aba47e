/*
 * Writes the bytes to a temporary file, runs the Python script on it through a shell pipe and
 * parses what the script prints.
 */
#pragma once
// What python3-openpyxl reads from a workbook, as JSON (tests/hilfe/xlsx_auslesen.py).
#include <stdio.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/platform/temp_dir.hpp"
#include "tests/hilfe/pfade.hpp"

namespace testhilfe {

inline nlohmann::json openpyxl_auslesen(const std::string& bytes) {
    const platform::TempDir dir;
    const auto datei = dir.path() / "mappe.xlsx";
    std::ofstream(datei, std::ios::binary) << bytes;
    const std::string cmd = std::string("/usr/bin/python3 ") + testhilfe::quelle() +
                            "/tests/hilfe/xlsx_auslesen.py " + datei.string();
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        // A failing script gives a JSON null; output that does not parse gives a discarded value,
        // because exceptions are switched off below.
        if (::pclose(p) != 0) return nullptr;
    }
    return nlohmann::json::parse(out, nullptr, false);
}

}  // namespace testhilfe
