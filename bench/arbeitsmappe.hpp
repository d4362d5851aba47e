#pragma once
// A booking list as the landlords' spreadsheet program writes it, built in a temporary file.
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench_hilfe {

// One sheet "Buchungen Haus Nord"; `fuellen(ws, datum)` writes the cells, `datum` being the
// German date format. Gives the bytes of the closed workbook.
template <class F>
std::string buchungsliste(const std::string& name, F fuellen) {
    const auto pfad = std::filesystem::temp_directory_path() /
                      (name + "_" + std::to_string(::getpid()) + ".xlsx");
    lxw_workbook* wb = workbook_new(pfad.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Buchungen Haus Nord");
    lxw_format* datum = workbook_add_format(wb);
    format_set_num_format(datum, "dd.mm.yyyy");
    fuellen(ws, datum);
    workbook_close(wb);
    std::ifstream in(pfad, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::filesystem::remove(pfad);
    return ss.str();
}

}  // namespace bench_hilfe
