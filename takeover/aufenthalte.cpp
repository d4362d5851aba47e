/*
 * Loads all bookings once and answers lookups from memory by house and arrival, booking number or
 * bill number. The maps hold positions in the list, and the list is in id order, so a lower
 * position means a lower id. The list does not grow after the constructor, which keeps the
 * returned pointers usable as long as the object lives and is not copied over.
 */
#include "takeover/aufenthalte.hpp"

namespace uebernahme {

namespace {

const std::string BUCHUNGSNR = "Buchungsnr. ";
const std::string ABRECHNUNG = "Nebenkostenabrechnung Nr. ";
const std::string AUS_EXCEL = " aus Excel";

}  // namespace

Aufenthalte::Aufenthalte(sql::Connection& con) {
    con.each(
        "SELECT id, house_id, anreise, abreise, status, quelle, notizen, nk_erledigt, "
        "erwachsene, kinder, strom_ende IS NOT NULL OR wasser_ende IS NOT NULL FROM bookings "
        "ORDER BY id",
        {}, [&](const sql::Cursor& c) {
            Aufenthalt a;
            a.id = c.integer(0);
            a.house_id = c.integer(1);
            a.anreise = c.text(2);
            a.abreise = c.text(3);
            a.status = c.text(4);
            a.quelle = c.text(5);
            a.notizen = c.text(6);
            a.nk_erledigt_null = c.is_null(7);
            a.erwachsene = c.integer(8);
            a.kinder = c.integer(9);
            a.abgelesen = c.integer(10) != 0;
            liste_.push_back(std::move(a));
        });
    // Indexed in ascending position, so each arrival's list is in id order and the first hit in
    // nach_zeitraum has the lowest id.
    for (size_t i = 0; i < liste_.size(); ++i) {
        nach_anreise_[{liste_[i].house_id, liste_[i].anreise}].push_back(i);
        notizen_lesen(i);
    }
}

void Aufenthalte::notizen_lesen(size_t i) {
    const std::string& n = liste_[i].notizen;
    for (size_t p = n.find(BUCHUNGSNR); p != std::string::npos; p = n.find(BUCHUNGSNR, p + 1)) {
        const size_t a = p + BUCHUNGSNR.size();
        size_t e = n.find('\n', a);
        if (e == std::string::npos) e = n.size();
        // Drops the carriage return of a Windows line end: "Buchungsnr. 123\r\n" is indexed as
        // "123".
        if (e > a && n[e - 1] == '\r') --e;
        // emplace keeps the first stay seen for a number, which is the one with the lowest id.
        nach_nr_.emplace(n.substr(a, e - a), i);
    }
    for (size_t p = n.find(ABRECHNUNG); p != std::string::npos; p = n.find(ABRECHNUNG, p + 1)) {
        const size_t a = p + ABRECHNUNG.size();
        const size_t e = n.find(AUS_EXCEL, a);
        if (e != std::string::npos) nach_nka_.emplace(n.substr(a, e - a), i);
    }
}

Aufenthalt* Aufenthalte::nach_zeitraum(int64_t house_id, const std::string& anreise,
                                       const std::string& abreise) {
    const auto it = nach_anreise_.find({house_id, anreise});
    if (it == nach_anreise_.end()) return nullptr;
    for (size_t i : it->second)
        if (liste_[i].abreise == abreise && liste_[i].status != "storniert") return &liste_[i];
    for (size_t i : it->second)
        if (liste_[i].status != "storniert") return &liste_[i];
    // Reached only when every stay of this arrival is cancelled, so a hit here is a cancelled one.
    for (size_t i : it->second)
        if (liste_[i].abreise == abreise) return &liste_[i];
    return nullptr;
}

Aufenthalt* Aufenthalte::nach_buchungsnr(const std::string& nr) {
    const auto it = nach_nr_.find(nr);
    return it == nach_nr_.end() ? nullptr : &liste_[it->second];
}

Aufenthalt* Aufenthalte::nach_abrechnung(const std::string& nka) {
    const auto it = nach_nka_.find(nka);
    return it == nach_nka_.end() ? nullptr : &liste_[it->second];
}

void Aufenthalte::abrechnung_vermerkt(Aufenthalt& a, const std::string& nka) {
    // The position comes from pointer arithmetic, so a must be an element of liste_, as the
    // lookups return it, and not a copy.
    const size_t i = static_cast<size_t>(&a - liste_.data());
    const auto it = nach_nka_.find(nka);
    // Replaces an entry only if this stay comes earlier, the same lowest-id rule as in
    // notizen_lesen.
    if (it == nach_nka_.end() || it->second > i) nach_nka_[nka] = i;
}

}  // namespace uebernahme
