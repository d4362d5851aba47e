/*
 * Applies one house's feed to the store inside a single transaction. Blocks are rebuilt from
 * scratch; each remaining event is matched to a booking by uid, then by identical dates, and
 * otherwise becomes a new guest and booking. Last, linked bookings whose uid was not seen are
 * cancelled or unlinked, which is why that pass must follow the event loop. The bookings are read
 * once into a list with two indexes, and later steps decide from that copy, not from the store.
 */
#include "calendar_feeds/import.hpp"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "calendar_feeds/titel.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/konstanten.hpp"
#include "core/transaktion.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "lib/text/unicode.hpp"
#include "pricing/lesen.hpp"
#include "pricing/preiszeile.hpp"
#include "pricing/saison.hpp"

namespace micazu {

namespace {

// A booking of the house as the run sees it; kept in step with every write of the run.
struct Buchung {
    int64_t id = 0;
    int64_t guest_id = 0;
    std::string anreise, abreise, status, quelle;
    std::optional<std::string> uid;
    // Marks a booking cancelled because its event vanished. If the event returns, the mark lets
    // the run reopen it; a linked booking cancelled without the mark stays cancelled.
    bool entfernt = false;
    // the guest still carries a placeholder name, so a title may rename it
    bool platzhalter = false;
};

// Counts code points, not bytes, so the cut never splits a multi-byte character. A shorter text
// comes back whole.
std::string anfang(const std::string& s, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) text::next_code_point(s, i);
    return s.substr(0, i);
}

// What the store's LIKE 'Micazu-Gast%' says of a name (ASCII letters in any case).
bool platzhalter_name(std::string_view name) {
    static constexpr std::string_view P = "micazu-gast";
    if (name.size() < P.size()) return false;
    for (size_t i = 0; i < P.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != P[i]) return false;
    }
    return true;
}

std::string notiz_fuer(const ical::FeedEvent& ev) {
    std::string n = "Automatisch aus Micazu übernommen.";
    if (!ev.summary.empty()) n += " Titel bei Micazu: „" + ev.summary + "“.";
    if (!ev.description.empty()) n += "\nMicazu-Beschreibung: " + anfang(ev.description, 500);
    return n;
}

}  // namespace

Statistik import_events(const sql::Row& h, const std::vector<ical::FeedEvent>& events) {
    const int64_t hid = h["id"].as_int();
    const kern::Einstellungen s = kern::get_settings();
    std::string lang = kern::einstellung(s, "micazu_sprache");
    if (lang.empty()) lang = "nl";
    const text::DateTime jetzt = text::local_now();
    const std::string heute = jetzt.date.iso();
    const std::string jetzt_iso = jetzt.iso();
    const double anzahlung = preise::nk_modus(s)
                                 ? preise::fnum_oder(kern::einstellung(s, "anzahlung_betrag"), 0.0)
                                 : 0.0;
    Statistik st;

    // Events with this ending come from the calendar export, so the house's own bookings have
    // travelled through the portal and back. Importing them would duplicate those bookings. They
    // do not count as seen either.
    const std::string eigen = std::string("@") + kern::UID_DOMAIN;
    std::vector<const ical::FeedEvent*> fremde;
    for (const ical::FeedEvent& ev : events)
        if (!ev.uid.ends_with(eigen)) fremde.push_back(&ev);

    return kern::transaktion([&](sql::Connection& con) {
        std::set<std::string, std::less<>> ignore;
        for (const sql::Row& r : con.query("SELECT uid FROM micazu_ignore WHERE house_id=?", {hid}))
            ignore.insert(r[0].str());
        // Blocks carry no state worth matching, so they are deleted and inserted anew from the
        // feed. A block that is gone from the feed disappears this way, even when the feed has no
        // events.
        con.execute("DELETE FROM blocks WHERE house_id=?", {hid});

        std::vector<Buchung> buchungen;
        std::map<std::string, size_t, std::less<>> verlinkt;  // uid -> lowest id
        // Arrival and departure -> bookings without a uid that are not cancelled, lowest id first.
        // Both maps hold positions in buchungen, not pointers, because push_back may move the
        // elements.
        std::map<std::pair<std::string, std::string>, std::vector<size_t>> frei;
        for (const sql::Row& r : con.query(
                 "SELECT b.id, b.guest_id, b.anreise, b.abreise, b.status, b.quelle, b.micazu_uid, "
                 "b.micazu_entfernt, g.name LIKE 'Micazu-Gast%' FROM bookings b "
                 "LEFT JOIN guests g ON g.id=b.guest_id WHERE b.house_id=? ORDER BY b.id",
                 {hid})) {
            Buchung b{r[0].as_int(), r[1].as_int(), r[2].str(),   r[3].str(),
                      r[4].str(),    r[5].str(),    std::nullopt, r[7].truthy()};
            if (!r[6].is_null()) b.uid = r[6].str();
            b.platzhalter = r[8].truthy();
            const size_t i = buchungen.size();
            // emplace keeps the entry already present, and the rows come in id order, so the
            // lowest id wins when a uid occurs twice.
            if (b.uid)
                verlinkt.emplace(*b.uid, i);
            else if (b.status != "storniert")
                frei[{b.anreise, b.abreise}].push_back(i);
            buchungen.push_back(std::move(b));
        }

        std::set<std::string, std::less<>> gesehen;
        for (const ical::FeedEvent* ev : fremde) {
            if (ignore.count(ev->uid)) continue;
            if (ical::ist_sperrzeit(ev->summary)) {
                con.execute(
                    "INSERT INTO blocks(house_id, uid, anreise, abreise, titel) VALUES(?,?,?,?,?)",
                    {hid, ev->uid, ev->start, ev->end, ev->summary});
                ++st.sperrzeiten;
                continue;
            }
            // Ignored uids and blocks have left the loop by now and do not count as seen. A feed
            // of nothing but blocks therefore cancels no booking below.
            gesehen.insert(ev->uid);
            const std::optional<std::string> name = ical::gastname_aus_titel(ev->summary);

            if (const auto it = verlinkt.find(ev->uid); it != verlinkt.end()) {
                Buchung& b = buchungen[it->second];
                // Only bookings that came from the portal follow its dates. One entered by hand
                // and linked later keeps its own, even if the event moves from 4 July to 5 July.
                const bool verschieben =
                    b.quelle == "micazu" && (b.anreise != ev->start || b.abreise != ev->end);
                // The statement is built from one or both parts. The date parameters must come
                // first and the id last, to match the placeholders; a booking both moved and
                // reopened counts once as updated.
                if (verschieben || b.entfernt) {
                    std::string sql = "UPDATE bookings SET ";
                    sql::Params p;
                    if (verschieben) {
                        sql += "anreise=?, abreise=?";
                        p = {ev->start, ev->end};
                        b.anreise = ev->start;
                        b.abreise = ev->end;
                    }
                    if (b.entfernt) {
                        sql += verschieben ? ", " : "";
                        sql += "micazu_entfernt=0, status='bestaetigt'";
                        b.entfernt = false;
                        b.status = "bestaetigt";
                    }
                    p.emplace_back(b.id);
                    con.execute(sql + " WHERE id=?", p);
                    ++st.aktualisiert;
                }
                if (name && b.platzhalter) {
                    // The name is tested again in SQL because several bookings can share a guest.
                    // Once one of them has renamed the guest, the flag of the others is stale and
                    // the LIKE keeps the first name.
                    con.execute("UPDATE guests SET name=? WHERE id=? AND name LIKE 'Micazu-Gast%'",
                                {*name, b.guest_id});
                    b.platzhalter = false;
                }
                continue;
            }

            if (const auto it = frei.find({ev->start, ev->end});
                it != frei.end() && !it->second.empty()) {
                // Takes the booking with the lowest id and removes it from the list, so two events
                // with the same dates link two different bookings. Only the uid is written;
                // source, dates and guest stay as they are.
                const size_t i = it->second.front();
                it->second.erase(it->second.begin());
                Buchung& b = buchungen[i];
                con.execute("UPDATE bookings SET micazu_uid=? WHERE id=?", {ev->uid, b.id});
                b.uid = ev->uid;
                verlinkt.emplace(ev->uid, i);
                ++st.verknuepft;
                continue;
            }

            const auto [mail, tel] = ical::kontakt_aus_text(ev->description);
            const text::Date an = i18n::pdate(ev->start);
            const text::Date ab = i18n::pdate(ev->end);
            const std::string gname = name ? *name : "Micazu-Gast " + i18n::fmt_date(an, "de");
            // The length of stay is the difference in days: 4 to 11 July gives 7.
            const auto tagessatz = preise::langzeit_tagessatz(h, ab.days() - an.days(), &s);
            const int64_t gid = con.execute(
                "INSERT INTO guests(name, email, telefon, land, notizen, sprache) "
                "VALUES(?,?,?,?,?,?)",
                {gname, mail, tel, "",
                 "Aus Micazu-Kalender angelegt – Kontaktdaten bitte ergänzen.", lang});
            sql::Value satz;
            if (tagessatz) satz = tagessatz->wert;
            // The house's current prices are copied into the booking. A feed event has no head
            // count, so 2 adults and 0 children are fixed values. Literals stand between the
            // placeholders, so a new column must be fitted into the column list, VALUES and
            // parameters at the same place.
            const int64_t bid = con.execute(
                "INSERT INTO bookings(house_id, guest_id, anreise, abreise, erwachsene, kinder, "
                "status, preis_nacht, endreinigung, kurtaxe, anzahlung, notizen, erstellt, "
                "strom_preis, wasser_preis, strom_frei, wasser_frei, quelle, micazu_uid, "
                "tagespauschale, preismodell) "
                "VALUES(?,?,?,?,2,0,'bestaetigt',?,?,?,?,?,?,?,?,?,?,'micazu',?,?,1)",
                {hid, gid, ev->start, ev->end, h["preis_nacht"], h["endreinigung"], h["kurtaxe"],
                 anzahlung, notiz_fuer(*ev) + "\nPreise = Standardpreise des Hauses, bitte prüfen.",
                 jetzt_iso, h["strom_preis"], h["wasser_preis"], h["strom_frei"], h["wasser_frei"],
                 ev->uid, satz});
            // The size before push_back is the position of the new entry. With it indexed, a
            // second event with the same uid updates this booking and does not create another.
            verlinkt.emplace(ev->uid, buchungen.size());
            buchungen.push_back(Buchung{bid, gid, ev->start, ev->end, "bestaetigt", "micazu",
                                        ev->uid, false, platzhalter_name(gname)});
            ++st.neu;
        }

        // Vanished events: only when the feed showed anything at all, and never for stays over.
        if (!gesehen.empty()) {
            const std::string vermerk = "\n" + i18n::fmt_date(jetzt.date) +
                                        ": bei Micazu nicht mehr vorhanden → storniert.";
            for (Buchung& b : buchungen) {
                // ISO dates compare as text. On 2025-07-11 a stay that departs that day can still
                // be cancelled, one that departed on 2025-07-10 cannot.
                if (!b.uid || b.abreise < heute || b.status == "storniert" || gesehen.count(*b.uid))
                    continue;
                if (b.quelle == "micazu") {
                    // COALESCE is needed because NULL joined with a text is NULL in SQL, which
                    // would lose the remark on a booking without notes.
                    con.execute(
                        "UPDATE bookings SET status='storniert', micazu_entfernt=1, "
                        "notizen=COALESCE(notizen,'')||? WHERE id=?",
                        {vermerk, b.id});
                    b.status = "storniert";
                    b.entfernt = true;
                    ++st.storniert;
                } else {
                    // A booking that did not originate at the portal only loses its link and stays
                    // valid. Without a uid it can be matched by dates again in a later run, and
                    // the calendar export no longer leaves it out as linked.
                    con.execute("UPDATE bookings SET micazu_uid=NULL WHERE id=?", {b.id});
                    b.uid.reset();
                }
            }
        }

        // The clock is read again, so the house shows when the run ended. As part of the
        // transaction, the time stays at the last successful run if this one rolls back.
        const text::DateTime ende = text::local_now();
        con.execute(
            "UPDATE houses SET last_sync=? WHERE id=?",
            {i18n::fmt_date(ende.date) + fmt::format(" {:02d}:{:02d}", ende.hh, ende.mm), hid});
        return st;
    });
}

}  // namespace micazu
