/*
 * Changes existing rows once per database and records that in `settings`. Each migration hands its
 * work to einmalig, which checks a marker key, runs the work and then writes the marker on the
 * same connection. The `settings` table and the columns used here must therefore exist before the
 * first call. kontakt_zeilen is the text conversion behind the contact migration and touches no
 * database.
 */
#include "core/migrationen.hpp"

#include <array>
#include <functional>
#include <vector>

#include "lib/text/date.hpp"

namespace kern {

namespace {

struct ExcelVorgaben {
    std::array<const char*, 2> haeuser;
    double strom_preis;
    double wasser_preis;
};
constexpr ExcelVorgaben EXCEL_VORGABEN{{"Villa Orsela", "Villa Korsande"}, 0.6, 9.0};

// Runs `arbeit` unless the marker is set, then sets the marker to today.
void einmalig(sql::Connection& con, const char* marker, const std::function<void()>& arbeit) {
    const auto r = con.query_one("SELECT value FROM settings WHERE key=?", {marker});
    // A missing row and an empty value both count as not yet done.
    if (r && (*r)[0].truthy()) return;
    // If the work throws, the marker below is not written, so the next start can try again.
    arbeit();
    con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)",
                {marker, text::today().iso()});
}

bool leer(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string getrimmt(std::string_view s) {
    size_t a = 0, e = s.size();
    while (a < e && leer(s[a])) ++a;
    while (e > a && leer(s[e - 1])) --e;
    return std::string(s.substr(a, e - a));
}

}  // namespace

std::string kontakt_zeilen(std::string_view wert) {
    // Separators: a middle dot with any blanks around it, or a line break.
    std::vector<std::string> teile;
    // Bytes gather here until a separator closes the piece. "Tel 1 · x@y" followed by a line break
    // and "Web" gives three pieces and ends as the lines "x@y", "Tel 1", "Web".
    std::string stueck;
    for (size_t i = 0; i < wert.size(); ++i) {
        if (wert[i] == '\n') {
            teile.push_back(stueck);
            stueck.clear();
        } else if (wert.compare(i, 2, "\xC2\xB7") == 0) {
            teile.push_back(stueck);
            stueck.clear();
            // The middle dot is two bytes in UTF-8; without this step its second byte would begin
            // the next piece.
            ++i;
        } else {
            stueck += wert[i];
        }
    }
    // The last piece has no separator behind it and would be lost without this.
    teile.push_back(stueck);
    std::vector<std::string> mail, rest;
    for (const auto& t : teile) {
        const std::string s = getrimmt(t);
        // Drops what doubled, leading or trailing separators leave behind.
        if (s.empty()) continue;
        (s.find('@') != std::string::npos ? mail : rest).push_back(s);
    }
    std::string out;
    // Order within each group stays as it was in the input.
    for (const auto* gruppe : {&mail, &rest})
        for (const auto& s : *gruppe) {
            if (!out.empty()) out += '\n';
            out += s;
        }
    return out;
}

void vorgaben_aus_excel(sql::Connection& con) {
    einmalig(con, "vorgaben_excel", [&] {
        // Only a house still bearing its generic name is renamed; a name the user chose stays.
        static constexpr const char* kGenerisch[] = {"Ferienhaus 1", "Ferienhaus 2"};
        for (int n = 1; n <= 2; ++n) {
            con.execute("UPDATE houses SET name=? WHERE id=? AND name=?",
                        {EXCEL_VORGABEN.haeuser[n - 1], n, kGenerisch[n - 1]});
            // Prices are floating point, hence the tolerance instead of equality. A NULL price
            // counts as 0, misses 0.35 and stays NULL.
            con.execute(
                "UPDATE houses SET strom_preis=? WHERE id=? AND "
                "ABS(COALESCE(strom_preis,0)-0.35)<0.0001",
                {EXCEL_VORGABEN.strom_preis, n});
            con.execute(
                "UPDATE houses SET wasser_preis=? WHERE id=? AND "
                "ABS(COALESCE(wasser_preis,0)-4.5)<0.0001",
                {EXCEL_VORGABEN.wasser_preis, n});
        }
        // Bookings with a strom_ende value keep the price they were entered with.
        con.execute(
            "UPDATE bookings SET strom_preis=? WHERE strom_ende IS NULL AND "
            "ABS(COALESCE(strom_preis,0)-0.35)<0.0001",
            {EXCEL_VORGABEN.strom_preis});
        con.execute(
            "UPDATE bookings SET wasser_preis=? WHERE wasser_ende IS NULL AND "
            "ABS(COALESCE(wasser_preis,0)-4.5)<0.0001",
            {EXCEL_VORGABEN.wasser_preis});
    });
}

void kurtaxe_umstellen(sql::Connection& con) {
    einmalig(con, "kurtaxe_umgestellt", [&] {
        con.execute("UPDATE houses SET kurtaxe=0");
        // Bookings whose abreise lies before today keep their amount; ISO dates compare correctly
        // as text.
        con.execute("UPDATE bookings SET kurtaxe=0 WHERE abreise>=?", {text::today().iso()});
    });
}

void kontakt_umstellen(sql::Connection& con) {
    einmalig(con, "kontakt_umgestellt", [&] {
        const auto r = con.query_one("SELECT value FROM settings WHERE key='vermieter_kontakt'");
        // Leaves only the lambda: einmalig still sets the marker, so a contact entered later is
        // not rewritten.
        if (!r || !(*r)[0].truthy()) return;
        con.execute("UPDATE settings SET value=? WHERE key='vermieter_kontakt'",
                    {kontakt_zeilen((*r)[0].str())});
    });
}

void gebucht_dokumente_abgleichen(sql::Connection& con) {
    einmalig(con, "gebucht_dok_abgeglichen", [&] {
        for (const auto& b :
             con.query("SELECT id, gebucht_am FROM bookings WHERE COALESCE(gebucht_am,'')!=''"))
            con.execute(
                "UPDATE documents SET datum=? WHERE booking_id=? AND art IN ('angebot','rechnung')",
                {b["gebucht_am"], b["id"]});
    });
}

}  // namespace kern
