#include "setup/saisons.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/datenbank.hpp"
#include "core/flash.hpp"
#include "core/transaktion.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "setup/saisons_intern.hpp"

namespace einrichtung {

namespace {

// A run of one or two ASCII digits as its number.
int zahl(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

struct Zeile {
    std::string name;
    std::string von, bis;
    double preis = 0;
};

}  // namespace

std::optional<std::string> tt_mm(std::optional<std::string_view> text) {
    std::string t = text::ascii_digits(text::strip(text.value_or("")));
    while (!t.empty() && t.back() == '.') t.pop_back();
    static const text::Regex deutsch("(\\d{1,2})\\.(\\d{1,2})(?:\\.\\d{2,4})?");
    static const text::Regex iso("\\d{4}-(\\d{2})-(\\d{2})");
    int tag = 0, monat = 0;
    if (const auto m = deutsch.fullmatch(t)) {
        tag = zahl(m->group(1));
        monat = zahl(m->group(2));
    } else if (const auto m = iso.fullmatch(t)) {
        monat = zahl(m->group(1));
        tag = zahl(m->group(2));
    } else {
        return std::nullopt;
    }
    if (monat < 1 || monat > 12 || tag < 1 || tag > text::days_in_month(2024, monat))
        return std::nullopt;
    return fmt::format("{:02d}-{:02d}", monat, tag);
}

void saisons_speichern(int64_t hid, const web::MultiDict& form) {
    const std::string p = "h" + std::to_string(hid) + "_s_";
    const auto namen = form.getlist(p + "name");
    const auto vons = form.getlist(p + "von");
    const auto biss = form.getlist(p + "bis");
    const auto preise = form.getlist(p + "preis");
    const size_t n = std::min({namen.size(), vons.size(), biss.size(), preise.size()});
    std::vector<Zeile> gut;
    std::string abgelehnt;
    for (size_t i = 0; i < n; ++i) {
        if (text::strip(vons[i]).empty() && text::strip(biss[i]).empty() &&
            text::strip(preise[i]).empty())
            continue;
        const auto von = tt_mm(vons[i]);
        const auto bis = tt_mm(biss[i]);
        const auto preis = i18n::betrag_zahl(preise[i]);
        const std::string name(text::strip(namen[i]));
        if (!von || !bis || !preis) {
            if (!abgelehnt.empty()) abgelehnt += ", ";
            abgelehnt += name.empty() ? vons[i] + "–" + biss[i] : name;
            continue;
        }
        gut.push_back({std::string(text::first_code_points(name, 40)), *von, *bis, *preis});
    }
    if (!abgelehnt.empty()) {
        // a typo must not cost the stored seasons; the message says so, or the landlord
        // takes the rows that were fine for saved
        const auto haus = kern::q1("SELECT name FROM houses WHERE id=?", {hid});
        kern::flash("Saisonpreise von „" + (haus ? (*haus)["name"].str() : std::string()) +
                        "“ nicht geändert – nicht lesbar (Datum bitte als TT.MM., Preis als "
                        "Zahl): " +
                        abgelehnt,
                    "err");
        return;
    }
    kern::transaktion([&](sql::Connection& con) {
        con.execute("DELETE FROM saisonpreise WHERE house_id=?", {hid});
        for (const Zeile& z : gut)
            con.execute(
                "INSERT INTO saisonpreise(house_id, name, von, bis, preis) VALUES(?,?,?,?,?)",
                {hid, z.name, z.von, z.bis, z.preis});
    });
}

}  // namespace einrichtung
