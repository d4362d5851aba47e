#pragma once
// Workbook reader for .xlsx and .xlsm files: sheets in workbook order with their
// titles, rows as cell values with stored results for formula cells.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/xlsx/error.hpp"
#include "lib/xlsx/value.hpp"

namespace xlsx {

using Row = std::vector<Value>;

struct Limits {
    // Inflated bytes of all parts read from one workbook together.
    std::size_t max_inflated = std::size_t{200} << 20;
};

struct Shared;  // strings, styles and the container, shared with the sheets

class Worksheet {
  public:
    const std::string& title() const { return title_; }

    // Calls fn for each row from first_row (1-based) to last_row (0: the sheet's end),
    // also for rows without cells, so the n-th call is the n-th row; each row starts
    // with column A and ends with its last cell. fn returns false to stop early.
    void each_row(int first_row, int last_row,
                  const std::function<bool(int row_number, const Row& cells)>& fn) const;
    std::vector<Row> rows(int first_row = 1, int last_row = 0) const;

  private:
    friend class Workbook;
    Worksheet(std::shared_ptr<Shared> shared, std::string title, std::string part);
    std::shared_ptr<Shared> shared_;
    std::string title_;
    std::string part_;
};

class Workbook {
  public:
    // Throws ReadError when the bytes are no readable workbook.
    static Workbook from_memory(std::string bytes, Limits limits = {});
    static Workbook from_file(const std::string& path, Limits limits = {});

    // Worksheets in the order of their tabs (chart sheets are left out).
    const std::vector<Worksheet>& worksheets() const { return sheets_; }
    bool date1904() const;

  private:
    Workbook() = default;
    std::shared_ptr<Shared> shared_;
    std::vector<Worksheet> sheets_;
};

}  // namespace xlsx
