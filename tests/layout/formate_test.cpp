/*
 * Checks the German text forms of amounts, numbers and dates, the age limit taken from the
 * settings, and the choice of a font pair for the PDFs. The formatters are pure input and output,
 * so one table covers them. The other two tests work on process-wide state: the settings global,
 * the WINDIR variable and the faces registered as TL and TL-Bold. The font test therefore sets up
 * directory and environment first, calls layout::schriften, and only then reads the registered
 * faces back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "layout/formate.hpp"
#include "layout/schriften.hpp"
#include "lib/pdf/fonts.hpp"

namespace {

using layout::d;
using layout::eur;
using layout::num;
using i18n::Wert;

TEST(Formate, GermanTextsOfThePdfs) {
    // Rounding works on the stored binary value: 2.675 lies just below the tie and gives 2,67,
    // while exact ties go to the even digit, so 0.125 gives 0,12 and 0.375 gives 0,38. num drops
    // the decimals once the rounded value is whole: 1234.96 to one place is 1235.0, hence "1.235".
    const struct {
        std::string got, want;
    } cases[] = {
        {eur(nullptr), "–"},
        {eur(""), "–"},
        {eur(0), "0,00 €"},
        {eur(false), "0,00 €"},
        {eur(1234.5), "1.234,50 €"},
        {eur("1234.5"), "1.234,50 €"},
        {eur(" 1234.5 "), "1.234,50 €"},
        {eur(1234567.891), "1.234.567,89 €"},
        {eur(-1234.5), "-1.234,50 €"},
        {eur(2.675), "2,67 €"},
        {eur(0.125), "0,12 €"},
        {eur(0.375), "0,38 €"},
        {num(5.0), "5"},
        {num(1234.0), "1.234"},
        {num(0), "0"},
        {num(5.5), "5,50"},
        {num(1234.567), "1.234,57"},
        {num(nullptr), ""},
        {num(""), ""},
        {num(1234.567, 1), "1.234,6"},
        {num(1234.96, 1), "1.235"},
        {num(12.5, 0), "12"},
        {num(13.5, 0), "14"},
        {num(1234.4, 0), "1.234"},
        {d("2024-05-03"), "03.05.2024"},
        {d("2024-05-03", true), "Freitag, 03.05.2024"},
        {d("2024-12-30 08:15"), "30.12.2024"},
        {d("2024-05-03T14:00:00"), "03.05.2024"},
        {d(text::Date{2025, 1, 5}, true), "Sonntag, 05.01.2025"},
        {d(nullptr), "–"},
        {d(""), "–"},
        {d(false), "–"},
        {d(0), "–"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    // Input must use the decimal point and ISO dates; text already in German form is refused. For
    // d, 0 and false count as empty, but another number such as 42 is an error.
    EXPECT_THROW(eur("12,50"), Fehler);
    EXPECT_THROW(num("zwölf"), Fehler);
    EXPECT_THROW(d("03.05.2024"), Fehler);
    EXPECT_THROW(d(42), Fehler);
}

TEST(Formate, AgeLimitFollowsTheSettings) {
    kern::ALTER = 14;
    EXPECT_EQ(layout::alter(), 14);
    // The second change shows that the limit is read at each call, not kept from the first.
    kern::ALTER = 16;
    EXPECT_EQ(layout::alter(), 16);
}

namespace fs = std::filesystem;

TEST(Schriften, FirstUsablePairInCandidateOrder) {
    const fs::path win = fs::temp_directory_path() / ("windir-" + std::to_string(getpid()));
    const fs::path fonts = win / "Fonts";
    const std::string lib = "/usr/share/fonts/truetype/liberation/LiberationSans-";
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> files;  // file -> source ("" = junk)
        bool set_windir;
        std::string family;
    };
    // All usable files are copies of Liberation Sans, whatever they are called, so that family
    // means a pair from WINDIR was taken and "DejaVu Sans" means the fallback.
    const Case cases[] = {
        {"arial pair",
         {{"arial.ttf", lib + "Regular.ttf"}, {"arialbd.ttf", lib + "Bold.ttf"}},
         true,
         "Liberation Sans"},
        {"arial without bold, segoe pair",
         {{"arial.ttf", lib + "Regular.ttf"},
          {"segoeui.ttf", lib + "Regular.ttf"},
          {"segoeuib.ttf", lib + "Bold.ttf"}},
         true,
         "Liberation Sans"},
        {"corrupt arial", {{"arial.ttf", ""}, {"arialbd.ttf", ""}}, true, "DejaVu Sans"},
        {"no WINDIR",
         {{"arial.ttf", lib + "Regular.ttf"}, {"arialbd.ttf", lib + "Bold.ttf"}},
         false,
         "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(win);
        fs::create_directories(fonts);
        for (const auto& [file, src] : c.files) {
            if (src.empty())
                std::ofstream(fonts / file) << "no font";
            else
                fs::copy_file(src, fonts / file);
        }
        // Fresh names per case: fontconfig keeps each added file for the process.
        const fs::path moved = fs::temp_directory_path() / ("windir-" + std::to_string(getpid()) +
                                                            "-" + std::to_string(&c - cases));
        // A directory left by an earlier process with the same id would make the rename fail.
        fs::remove_all(moved);
        fs::rename(win, moved);
        if (c.set_windir)
            setenv("WINDIR", moved.c_str(), 1);
        else
            unsetenv("WINDIR");
        // The returned names are the same in every case; only the family behind TL tells which
        // files were chosen.
        EXPECT_EQ(layout::schriften(), layout::Schriftpaar("TL", "TL-Bold"));
        EXPECT_EQ(pdf::font_face("TL").family, c.family);
        EXPECT_EQ(pdf::font_face("TL").weight, 400);
        EXPECT_EQ(pdf::font_face("TL-Bold").weight, 700);
        fs::remove_all(moved);
    }
    unsetenv("WINDIR");
    // With no readable candidate at all, the names of the built-in PDF fonts come back.
    EXPECT_EQ(layout::schriften_aus({{"/nirgends/a.ttf", "/nirgends/b.ttf"}}),
              layout::Schriftpaar("Helvetica", "Helvetica-Bold"));
    layout::schriften();
    EXPECT_EQ(pdf::font_face("TL").family, "DejaVu Sans");
}

}  // namespace
