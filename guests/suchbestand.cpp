#include "guests/suchbestand.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <type_traits>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "documents/gast_anzeige.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste {

namespace {

void zahl_anhaengen(std::string& roh, int64_t z) {
    roh.append(reinterpret_cast<const char*>(&z), sizeof z);
}

// A column as a search field (see feld_text), noted in `roh` with its kind: two rows with
// the same `roh` give the same search text.
std::string_view feld(const sql::Cursor& c, int i, std::string& puffer, std::string& roh,
                      int& typ) {
    typ = c.type(i);
    std::string_view f;
    if (typ == SQLITE_TEXT) {
        f = c.text(i);
    } else if (typ != SQLITE_NULL) {
        const sql::Value v = c.value(i);
        if (v.is_text()) {  // a blob
            puffer = v.text();
            f = puffer;
        } else {
            f = feld_text(v, puffer);
        }
    }
    roh += static_cast<char>(typ);
    zahl_anhaengen(roh, static_cast<int64_t>(f.size()));
    roh += f;
    return f;
}

// Text columns only; anything else reads as "". Bytes stored before input was checked
// that are no UTF-8 read as U+FFFD, as the name patterns need valid text.
std::string nur_text(std::string_view f, int typ) {
    if (typ != SQLITE_TEXT) return {};
    return text::valid_utf8(f);
}

// The position of `id` in ascending `ids`; `hint` is tried first (ids read in order
// follow one another, and guest ids are mostly their own position plus one).
std::optional<size_t> platz(const std::vector<int64_t>& ids, int64_t id, size_t hint) {
    if (hint < ids.size() && ids[hint] == id) return hint;
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    return static_cast<size_t>(it - ids.begin());
}

// Takes a part of the old state over: moved out of it, or copied when it stays in use.
template <class Alt, class T>
std::remove_const_t<T> uebernehmen(T& t) {
    if constexpr (std::is_const_v<Alt>)
        return t;
    else
        return std::move(t);
}

// Builds a list in the order rows are read, next to the old one (may be null).
struct Aufbau {
    const Suchliste* alt;
    Suchliste& neu;
    size_t hint = 0;

    // The old record's position when the row's columns are unchanged.
    std::optional<size_t> gleich(int64_t id, std::string_view roh) {
        if (!alt) return std::nullopt;
        const auto k = platz(alt->ids, id, hint);
        if (!k) return std::nullopt;
        hint = *k + 1;
        if (alt->roh_von(*k) != roh) return std::nullopt;
        return k;
    }
    void anfuegen(int64_t id, std::string_view roh, Suchtext text) {
        neu.ids.push_back(id);
        neu.texte.push_back(std::move(text));
        neu.roh += roh;
        neu.roh_ende.push_back(static_cast<uint32_t>(neu.roh.size()));
    }
};

// Tables come in id order, so this rarely has to sort; `mit` are kept parallel.
template <class... V>
void sortieren(Suchliste& l, V&... mit) {
    if (std::is_sorted(l.ids.begin(), l.ids.end())) return;
    std::vector<size_t> folge(l.ids.size());
    for (size_t i = 0; i < folge.size(); ++i) folge[i] = i;
    std::sort(folge.begin(), folge.end(), [&](size_t a, size_t b) { return l.ids[a] < l.ids[b]; });
    Suchliste s;
    for (const size_t k : folge) s.ids.push_back(l.ids[k]);
    for (const size_t k : folge) s.texte.push_back(std::move(l.texte[k]));
    for (const size_t k : folge) {
        s.roh += l.roh_von(k);
        s.roh_ende.push_back(static_cast<uint32_t>(s.roh.size()));
    }
    l = std::move(s);
    [[maybe_unused]] const auto ordnen = [&](auto& v) {
        std::remove_reference_t<decltype(v)> w;
        w.reserve(v.size());
        for (const size_t k : folge) w.push_back(std::move(v[k]));
        v = std::move(w);
    };
    (ordnen(mit), ...);
}

// What changed since `alt`, by position in the new lists.
struct Geaendert {
    std::vector<char> gaeste, buchungen;
    std::unordered_map<int64_t, bool> haeuser;
};

template <class Alt>
void gaeste_lesen(sql::Connection& con, Alt* alt, Suchbestand& b, Geaendert& g) {
    std::array<std::string, 8> puffer;
    std::string roh;
    Aufbau aufbau{alt ? &alt->gaeste : nullptr, b.gaeste};
    con.each("SELECT id, name, email, telefon, strasse, plz, ort, land, notizen FROM guests", {},
             [&](const sql::Cursor& c) {
                 const int64_t id = c.integer(0);
                 roh.clear();
                 std::array<std::string_view, 8> f;
                 std::array<int, 8> typ;
                 for (int i = 0; i < 8; ++i) f[i] = feld(c, i + 1, puffer[i], roh, typ[i]);
                 if (const auto k = aufbau.gleich(id, roh)) {
                     aufbau.anfuegen(id, roh, uebernehmen<Alt>(alt->gaeste.texte[*k]));
                     b.gast.push_back(uebernehmen<Alt>(alt->gast[*k]));
                     g.gaeste.push_back(false);
                     return;
                 }
                 Gastsuche& gast = b.gast.emplace_back();
                 gast.name = nur_text(f[0], typ[0]);
                 gast.email = nur_text(f[1], typ[1]);
                 gast.telefon = nur_text(f[2], typ[2]);
                 gast.anzeige = std::string(dokumente::gast_anzeige_teil(gast.name));
                 gast.name_n = such_norm(f[0]);
                 gast.email_n = such_norm(f[1]);
                 gast.telefon_n = such_norm(f[2]);
                 gast.anzeige_n = such_norm(gast.anzeige);
                 const std::array<const std::string*, 3> normal{&gast.name_n, &gast.email_n,
                                                                &gast.telefon_n};
                 aufbau.anfuegen(id, roh, such_text(f, normal));
                 g.gaeste.push_back(true);
             });
    sortieren(b.gaeste, b.gast, g.gaeste);
}

template <class Alt>
void haeuser_lesen(sql::Connection& con, Alt* alt, Suchbestand& b, Geaendert& g) {
    con.each("SELECT id, name FROM houses", {}, [&](const sql::Cursor& c) {
        const int64_t id = c.integer(0);
        std::string name = c.value(1).str();
        if (alt) {
            const auto it = alt->haeuser.find(id);
            if (it != alt->haeuser.end() && it->second.name == name) {
                b.haeuser[id] = uebernehmen<Alt>(it->second);
                g.haeuser[id] = false;
                return;
            }
        }
        Haussuche& h = b.haeuser[id];
        h.name_n = such_norm(name);
        h.name = std::move(name);
        g.haeuser[id] = true;
    });
}

template <class Alt>
void buchungen_lesen(sql::Connection& con, Alt* alt, Suchbestand& b, Geaendert& g) {
    std::array<std::string, 6> puffer;
    std::string roh, nummer;
    Aufbau aufbau{alt ? &alt->buchungen : nullptr, b.buchungen};
    con.each(
        "SELECT id, guest_id, house_id, status, notizen, flug_an, flug_ab, micazu_uid, quelle "
        "FROM bookings",
        {}, [&](const sql::Cursor& c) {
            const int64_t gid = c.integer(1), hid = c.integer(2);
            const auto gk = platz(b.gaeste.ids, gid, static_cast<size_t>(gid - 1));
            const auto h = b.haeuser.find(hid);
            if (!gk || h == b.haeuser.end()) return;
            const Gastsuche& gast = b.gast[*gk];
            const Haussuche& haus = h->second;
            const int64_t id = c.integer(0);
            roh.clear();
            zahl_anhaengen(roh, gid);
            zahl_anhaengen(roh, hid);
            std::array<std::string_view, 6> f;
            std::array<int, 6> typ;
            for (int i = 0; i < 6; ++i) f[i] = feld(c, i + 3, puffer[i], roh, typ[i]);
            const auto k = aufbau.gleich(id, roh);
            b.gast_der_buchung.push_back(static_cast<uint32_t>(*gk));
            if (k && !g.gaeste[*gk] && !g.haeuser[hid]) {
                aufbau.anfuegen(id, roh, uebernehmen<Alt>(alt->buchungen.texte[*k]));
                g.buchungen.push_back(false);
                return;
            }
            BuchungSuchwerte w;
            w.id = id;
            w.gast = gast.name;
            w.gast_anzeige = gast.anzeige;
            w.email = gast.email;
            w.telefon = gast.telefon;
            w.haus = haus.name;
            w.status = typ[0] == SQLITE_TEXT ? f[0] : std::string_view();
            w.notizen = f[1];
            w.flug_an = f[2];
            w.flug_ab = f[3];
            w.micazu_uid = f[4];
            w.quelle = typ[5] == SQLITE_TEXT ? f[5] : std::string_view();
            // Field order of buchung_felder.
            const std::array<const std::string*, 9> normal{
                nullptr, &gast.name_n, &gast.anzeige_n, &haus.name_n,   nullptr,
                nullptr, nullptr,      &gast.email_n,   &gast.telefon_n};
            aufbau.anfuegen(id, roh, such_text(buchung_felder(w, nummer), normal));
            g.buchungen.push_back(true);
        });
    sortieren(b.buchungen, b.gast_der_buchung, g.buchungen);
}

template <class Alt>
void dokumente_lesen(sql::Connection& con, Alt* alt, Suchbestand& b, const Geaendert& g) {
    std::string puffer, roh;
    Aufbau aufbau{alt ? &alt->dokumente : nullptr, b.dokumente};
    size_t buchung_hint = 0;
    con.each("SELECT id, booking_id, nummer FROM documents", {}, [&](const sql::Cursor& c) {
        const int64_t bid = c.integer(1);
        const auto k = platz(b.buchungen.ids, bid, buchung_hint);
        if (!k) return;
        buchung_hint = *k;
        const Gastsuche& gast = b.gast[b.gast_der_buchung[*k]];
        const int64_t id = c.integer(0);
        roh.clear();
        zahl_anhaengen(roh, bid);
        int typ = 0;
        const std::string_view nummer = feld(c, 2, puffer, roh, typ);
        // A changed booking may have another guest.
        if (const auto j = aufbau.gleich(id, roh); j && !g.buchungen[*k]) {
            aufbau.anfuegen(id, roh, uebernehmen<Alt>(alt->dokumente.texte[*j]));
            return;
        }
        const std::array<std::string_view, 2> f{nummer, gast.name};
        const std::array<const std::string*, 2> normal{nullptr, &gast.name_n};
        aufbau.anfuegen(id, roh, such_text(f, normal));
    });
    sortieren(b.dokumente);
}

template <class Alt>
Suchbestand lesen(Alt* alt) {
    auto con = kern::db();
    con.script("BEGIN");  // one state for all four
    Suchbestand b;
    Geaendert g;
    gaeste_lesen(con, alt, b, g);
    haeuser_lesen(con, alt, b, g);
    buchungen_lesen(con, alt, b, g);
    dokumente_lesen(con, alt, b, g);
    con.rollback();
    return b;
}

}  // namespace

std::vector<int64_t> Suchliste::gefunden(const Suchanfrage& anfrage) const {
    std::vector<int64_t> out;
    for (size_t i = 0; i < ids.size(); ++i)
        if (anfrage.treffer(texte[i])) out.push_back(ids[i]);
    return out;
}

Suchbestand suchbestand_lesen(const Suchbestand* alt) {
    return lesen(alt);
}

Suchbestand suchbestand_lesen(Suchbestand&& alt) {
    return lesen(&alt);
}

std::shared_ptr<const Suchbestand> suchbestand() {
    // One update at a time: a search waiting for it takes its result instead of repeating
    // the work. Copies of `wert` are made only here, so a use count of one means that no
    // search still reads it and the update may take it apart.
    static std::mutex mutex;
    static uint64_t stand = 0;
    static std::shared_ptr<Suchbestand> wert;
    if (kern::gebunden()) {
        std::shared_ptr<const Suchbestand> alt;
        {
            std::lock_guard lock(mutex);
            alt = wert;
        }
        return std::make_shared<const Suchbestand>(suchbestand_lesen(alt.get()));
    }
    const uint64_t jetzt = kern::datenstand();
    std::lock_guard lock(mutex);
    if (wert && stand == jetzt) return wert;
    std::shared_ptr<Suchbestand> alt = std::move(wert);  // a failed update leaves none
    wert = std::make_shared<Suchbestand>(alt && alt.use_count() == 1
                                             ? suchbestand_lesen(std::move(*alt))
                                             : suchbestand_lesen(alt.get()));
    stand = jetzt;
    return wert;
}

}  // namespace gaeste
