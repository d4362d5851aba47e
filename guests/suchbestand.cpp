#include "guests/suchbestand.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "documents/gast_anzeige.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste {

namespace {

const char* const GAESTE =
    "SELECT id, name, email, telefon, strasse, plz, ort, land, notizen FROM guests";
const char* const BUCHUNGEN =
    "SELECT id, guest_id, house_id, status, notizen, flug_an, flug_ab, micazu_uid, quelle "
    "FROM bookings";
const char* const DOKUMENTE = "SELECT id, booking_id, nummer FROM documents";
const char* const NUR_IDS = " WHERE id IN (SELECT value FROM json_each(?))";

// Changed rows beyond this many are read with all the others.
constexpr size_t HOECHSTENS_GEAENDERT = 2000;

void zahl_anhaengen(std::string& roh, int64_t z) {
    roh.append(reinterpret_cast<const char*>(&z), sizeof z);
}

// Columns of a row as search fields (see feld_text), noted in `roh` with their kinds: two
// rows with the same `roh` give the same search text.
template <size_t N>
struct Spalten {
    std::array<std::string, N> puffer;
    std::array<std::string_view, N> f;
    std::array<int, N> typ;
    std::string roh;

    void lesen(const sql::Cursor& c, int erste) {
        for (size_t i = 0; i < N; ++i) {
            const int s = erste + static_cast<int>(i);
            typ[i] = c.type(s);
            f[i] = {};
            if (typ[i] == SQLITE_TEXT) {
                f[i] = c.text(s);
            } else if (typ[i] != SQLITE_NULL) {
                const sql::Value v = c.value(s);
                if (v.is_text()) {  // a blob
                    puffer[i] = v.text();
                    f[i] = puffer[i];
                } else {
                    f[i] = feld_text(v, puffer[i]);
                }
            }
            roh += static_cast<char>(typ[i]);
            zahl_anhaengen(roh, static_cast<int64_t>(f[i].size()));
            roh += f[i];
        }
    }
    // A text column only; anything else reads as "". Bytes stored before input was checked
    // that are no UTF-8 read as U+FFFD, as the name patterns need valid text.
    std::string nur_text(size_t i) const {
        if (typ[i] != SQLITE_TEXT) return {};
        return text::valid_utf8(f[i]);
    }
};

Suchtext gast_machen(const Spalten<8>& s, Gastsuche& gast) {
    gast.name = s.nur_text(0);
    gast.email = s.nur_text(1);
    gast.telefon = s.nur_text(2);
    gast.anzeige = std::string(dokumente::gast_anzeige_teil(gast.name));
    gast.name_n = such_norm(s.f[0]);
    gast.email_n = such_norm(s.f[1]);
    gast.telefon_n = such_norm(s.f[2]);
    gast.anzeige_n = such_norm(gast.anzeige);
    const std::array<const std::string*, 3> normal{&gast.name_n, &gast.email_n, &gast.telefon_n};
    return such_text(s.f, normal);
}

// `s` holds the columns from `status` on.
Suchtext buchung_machen(int64_t id, const Spalten<6>& s, const Gastsuche& gast,
                        const Haussuche& haus) {
    BuchungSuchwerte w;
    w.id = id;
    w.gast = gast.name;
    w.gast_anzeige = gast.anzeige;
    w.email = gast.email;
    w.telefon = gast.telefon;
    w.haus = haus.name;
    w.status = s.typ[0] == SQLITE_TEXT ? s.f[0] : std::string_view();
    w.notizen = s.f[1];
    w.flug_an = s.f[2];
    w.flug_ab = s.f[3];
    w.micazu_uid = s.f[4];
    w.quelle = s.typ[5] == SQLITE_TEXT ? s.f[5] : std::string_view();
    // Field order of buchung_felder.
    const std::array<const std::string*, 9> normal{nullptr,      &gast.name_n,  &gast.anzeige_n,
                                                   &haus.name_n, nullptr,       nullptr,
                                                   nullptr,      &gast.email_n, &gast.telefon_n};
    std::string nummer;
    return such_text(buchung_felder(w, nummer), normal);
}

Suchtext dokument_machen(std::string_view nummer, const Gastsuche& gast) {
    const std::array<std::string_view, 2> f{nummer, gast.name};
    const std::array<const std::string*, 2> normal{nullptr, &gast.name_n};
    return such_text(f, normal);
}

// The position of `id` in ascending `ids`; `hint` is tried first (ids read in order
// follow one another, and guest ids are mostly their own position plus one).
std::optional<size_t> platz(const std::vector<int64_t>& ids, int64_t id, size_t hint = 0) {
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

void anfuegen(Suchliste& l, int64_t id, std::string_view roh, Suchtext text) {
    l.anfuegen(id, roh, std::move(text));
}

// The old record's position when a row read again has the same columns.
struct Vergleich {
    const Suchliste* alt;
    size_t hint = 0;

    std::optional<size_t> gleich(int64_t id, std::string_view roh) {
        if (!alt) return std::nullopt;
        const auto k = platz(alt->ids, id, hint);
        if (!k) return std::nullopt;
        hint = *k + 1;
        if (alt->roh_von(*k) != roh) return std::nullopt;
        return k;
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
    for (const size_t k : folge) anfuegen(s, l.ids[k], l.roh_von(k), std::move(l.texte[k]));
    l = std::move(s);
    [[maybe_unused]] const auto ordnen = [&](auto& v) {
        std::remove_reference_t<decltype(v)> w;
        w.reserve(v.size());
        for (const size_t k : folge) w.push_back(std::move(v[k]));
        v = std::move(w);
    };
    (ordnen(mit), ...);
}

// ---- every row read again

// What changed since the old state, by position in the new lists.
struct Geaendert {
    std::vector<char> gaeste, buchungen;
    std::unordered_map<int64_t, bool> haeuser;
};

template <class Alt>
void alle_gaeste(sql::Connection& con, Alt* alt, Suchbestand& b, Geaendert& g) {
    Spalten<8> s;
    Vergleich vergleich{alt ? &alt->gaeste : nullptr};
    con.each(GAESTE, {}, [&](const sql::Cursor& c) {
        const int64_t id = c.integer(0);
        s.roh.clear();
        s.lesen(c, 1);
        if (const auto k = vergleich.gleich(id, s.roh)) {
            anfuegen(b.gaeste, id, s.roh, uebernehmen<Alt>(alt->gaeste.texte[*k]));
            b.gast.push_back(uebernehmen<Alt>(alt->gast[*k]));
            g.gaeste.push_back(false);
            return;
        }
        anfuegen(b.gaeste, id, s.roh, gast_machen(s, b.gast.emplace_back()));
        g.gaeste.push_back(true);
    });
    sortieren(b.gaeste, b.gast, g.gaeste);
}

template <class Alt>
void alle_haeuser(sql::Connection& con, Alt* alt, Suchbestand& b, Geaendert& g) {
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
void alle_buchungen(sql::Connection& con, Alt* alt, Suchbestand& b, Geaendert& g) {
    Spalten<6> s;
    Vergleich vergleich{alt ? &alt->buchungen : nullptr};
    con.each(BUCHUNGEN, {}, [&](const sql::Cursor& c) {
        const int64_t gid = c.integer(1), hid = c.integer(2);
        const auto gk = platz(b.gaeste.ids, gid, static_cast<size_t>(gid - 1));
        const auto h = b.haeuser.find(hid);
        if (!gk || h == b.haeuser.end()) return;
        const int64_t id = c.integer(0);
        s.roh.clear();
        zahl_anhaengen(s.roh, gid);
        zahl_anhaengen(s.roh, hid);
        s.lesen(c, 3);
        b.gast_der_buchung.push_back(gid);
        const auto k = vergleich.gleich(id, s.roh);
        if (k && !g.gaeste[*gk] && !g.haeuser[hid]) {
            anfuegen(b.buchungen, id, s.roh, uebernehmen<Alt>(alt->buchungen.texte[*k]));
            g.buchungen.push_back(false);
            return;
        }
        anfuegen(b.buchungen, id, s.roh, buchung_machen(id, s, b.gast[*gk], h->second));
        g.buchungen.push_back(true);
    });
    sortieren(b.buchungen, b.gast_der_buchung, g.buchungen);
}

template <class Alt>
void alle_dokumente(sql::Connection& con, Alt* alt, Suchbestand& b, const Geaendert& g) {
    Spalten<1> s;
    Vergleich vergleich{alt ? &alt->dokumente : nullptr};
    size_t buchung_hint = 0;
    con.each(DOKUMENTE, {}, [&](const sql::Cursor& c) {
        const int64_t bid = c.integer(1);
        const auto k = platz(b.buchungen.ids, bid, buchung_hint);
        if (!k) return;
        buchung_hint = *k;
        const int64_t id = c.integer(0);
        s.roh.clear();
        zahl_anhaengen(s.roh, bid);
        s.lesen(c, 2);
        b.buchung_des_dokuments.push_back(bid);
        // A changed booking may have another guest.
        if (const auto j = vergleich.gleich(id, s.roh); j && !g.buchungen[*k]) {
            anfuegen(b.dokumente, id, s.roh, uebernehmen<Alt>(alt->dokumente.texte[*j]));
            return;
        }
        const Gastsuche& gast = b.gast[*platz(b.gaeste.ids, b.gast_der_buchung[*k])];
        anfuegen(b.dokumente, id, s.roh, dokument_machen(s.f[0], gast));
    });
    sortieren(b.dokumente, b.buchung_des_dokuments);
}

template <class Alt>
Suchbestand alles_lesen(sql::Connection& con, Alt* alt) {
    Suchbestand b;
    Geaendert g;
    alle_gaeste(con, alt, b, g);
    alle_haeuser(con, alt, b, g);
    alle_buchungen(con, alt, b, g);
    alle_dokumente(con, alt, b, g);
    return b;
}

// ---- only the rows changed

// A record read again, or none when it is gone (or no longer listed).
template <class E>
struct Satz {
    std::string roh;
    Suchtext text;
    E dazu;
};
template <class E>
using Saetze = std::map<int64_t, std::optional<Satz<E>>>;

template <class E>
Saetze<E> leer_fuer(const std::set<int64_t>& ids) {
    Saetze<E> s;
    for (const int64_t id : ids) s[id];
    return s;
}

std::string liste(const std::set<int64_t>& ids) {
    return nlohmann::json(ids).dump();
}

// The old list with the records of `neu` put in, replaced or taken out.
template <class Alt, class E, class AltE>
void mischen(Alt& alt, AltE& alt_dazu, Saetze<E>& neu, Suchliste& l, std::vector<E>& dazu) {
    l.ids.reserve(alt.ids.size() + neu.size());
    l.texte.reserve(alt.ids.size() + neu.size());
    l.roh.reserve(alt.roh.size() + 256 * neu.size());
    size_t i = 0;
    auto it = neu.begin();
    while (i < alt.ids.size() || it != neu.end()) {
        if (it == neu.end() || (i < alt.ids.size() && alt.ids[i] < it->first)) {
            anfuegen(l, alt.ids[i], alt.roh_von(i), uebernehmen<Alt>(alt.texte[i]));
            dazu.push_back(uebernehmen<Alt>(alt_dazu[i]));
            ++i;
            continue;
        }
        if (i < alt.ids.size() && alt.ids[i] == it->first) ++i;
        if (auto& s = it->second) {
            anfuegen(l, it->first, s->roh, std::move(s->text));
            dazu.push_back(std::move(s->dazu));
        }
        ++it;
    }
}

template <class Alt>
std::optional<Suchbestand> nachtragen(sql::Connection& con, Alt& alt,
                                      const std::vector<kern::Zeile>& zeilen) {
    struct Tabelle {
        const Suchliste& liste;
        std::set<int64_t> ids;
        std::unordered_map<int64_t, bool> da;  // rows added or removed so far
    };
    Tabelle tg{alt.gaeste, {}, {}}, tb{alt.buchungen, {}, {}}, td{alt.dokumente, {}, {}};
    for (const auto& z : zeilen) {
        if (z.tabelle == "houses") return std::nullopt;  // rare, and may touch many bookings
        Tabelle* t = z.tabelle == "guests"      ? &tg
                     : z.tabelle == "bookings"  ? &tb
                     : z.tabelle == "documents" ? &td
                                                : nullptr;
        if (!t) continue;
        // An update of a row that is not there may have moved a row to this id: the old
        // id is unknown then.
        if (z.art == SQLITE_UPDATE) {
            const auto it = t->da.find(z.id);
            if (it == t->da.end() ? !platz(t->liste.ids, z.id) : !it->second) return std::nullopt;
        }
        t->da[z.id] = z.art != SQLITE_DELETE;
        t->ids.insert(z.id);
    }
    std::set<int64_t>&gz = tg.ids, &bz = tb.ids, &dz = td.ids;
    if (gz.size() + bz.size() + dz.size() > HOECHSTENS_GEAENDERT) return std::nullopt;
    Suchbestand b;
    b.nur_geaenderte = true;

    // Guests; bookings of a guest that is new to the list had none before.
    auto gaeste = leer_fuer<Gastsuche>(gz);
    Spalten<8> s8;
    con.each(std::string(GAESTE) + NUR_IDS, {liste(gz)}, [&](const sql::Cursor& c) {
        s8.roh.clear();
        s8.lesen(c, 1);
        auto& satz = gaeste[c.integer(0)].emplace();
        satz.roh = s8.roh;
        satz.text = gast_machen(s8, satz.dazu);
    });
    std::set<int64_t> neue_gaeste;
    for (const auto& [id, satz] : gaeste)
        if (satz && !platz(alt.gaeste.ids, id)) neue_gaeste.insert(id);
    mischen(alt.gaeste, alt.gast, gaeste, b.gaeste, b.gast);
    for (auto& [id, h] : alt.haeuser) b.haeuser[id] = uebernehmen<Alt>(h);

    // Bookings changed, and those of changed guests.
    for (size_t k = 0; k < alt.buchungen.ids.size(); ++k)
        if (gz.count(alt.gast_der_buchung[k])) bz.insert(alt.buchungen.ids[k]);
    if (!neue_gaeste.empty())
        con.each("SELECT id FROM bookings WHERE guest_id IN (SELECT value FROM json_each(?))",
                 {liste(neue_gaeste)}, [&](const sql::Cursor& c) { bz.insert(c.integer(0)); });
    auto buchungen = leer_fuer<int64_t>(bz);
    Spalten<6> s6;
    con.each(std::string(BUCHUNGEN) + NUR_IDS, {liste(bz)}, [&](const sql::Cursor& c) {
        const int64_t gid = c.integer(1), hid = c.integer(2);
        const auto gk = platz(b.gaeste.ids, gid);
        const auto h = b.haeuser.find(hid);
        if (!gk || h == b.haeuser.end()) return;
        const int64_t id = c.integer(0);
        s6.roh.clear();
        zahl_anhaengen(s6.roh, gid);
        zahl_anhaengen(s6.roh, hid);
        s6.lesen(c, 3);
        auto& satz = buchungen[id].emplace();
        satz.roh = s6.roh;
        satz.text = buchung_machen(id, s6, b.gast[*gk], h->second);
        satz.dazu = gid;
    });
    std::set<int64_t> neue_buchungen;
    for (const auto& [id, satz] : buchungen)
        if (satz && !platz(alt.buchungen.ids, id)) neue_buchungen.insert(id);

    // Documents changed, and those of bookings made again.
    for (size_t k = 0; k < alt.dokumente.ids.size(); ++k)
        if (bz.count(alt.buchung_des_dokuments[k])) dz.insert(alt.dokumente.ids[k]);
    if (!neue_buchungen.empty())
        con.each("SELECT id FROM documents WHERE booking_id IN (SELECT value FROM json_each(?))",
                 {liste(neue_buchungen)}, [&](const sql::Cursor& c) { dz.insert(c.integer(0)); });
    mischen(alt.buchungen, alt.gast_der_buchung, buchungen, b.buchungen, b.gast_der_buchung);

    auto dokumente = leer_fuer<int64_t>(dz);
    Spalten<1> s1;
    con.each(std::string(DOKUMENTE) + NUR_IDS, {liste(dz)}, [&](const sql::Cursor& c) {
        const int64_t bid = c.integer(1);
        const auto k = platz(b.buchungen.ids, bid);
        if (!k) return;
        s1.roh.clear();
        zahl_anhaengen(s1.roh, bid);
        s1.lesen(c, 2);
        auto& satz = dokumente[c.integer(0)].emplace();
        satz.roh = s1.roh;
        satz.text = dokument_machen(s1.f[0], b.gast[*platz(b.gaeste.ids, b.gast_der_buchung[*k])]);
        satz.dazu = bid;
    });
    mischen(alt.dokumente, alt.buchung_des_dokuments, dokumente, b.dokumente,
            b.buchung_des_dokuments);
    return b;
}

// A read transaction that has read (so the file stays as it is while it lasts), and the
// file's state it sees.
std::optional<kern::Dateistand> beginnen(sql::Connection& con) {
    con.script("BEGIN");
    con.query_one("SELECT count(*) FROM sqlite_master");
    return kern::dateistand(con.handle());
}

template <class Alt>
Suchbestand aktualisieren(Alt& alt) {
    auto con = kern::db();
    const auto stand = beginnen(con);
    std::optional<Suchbestand> b;
    if (alt.stand && stand)
        if (const auto zeilen = kern::aenderungen_zwischen(*alt.stand, *stand))
            b = nachtragen(con, alt, *zeilen);
    if (!b) b = alles_lesen(con, &alt);
    b->stand = stand;
    con.rollback();
    return std::move(*b);
}

}  // namespace

void Paarbits::anfuegen(const Paare& p) {
    if (anzahl % 64 == 0)
        for (auto& v : je_paar) v.push_back(0);
    const size_t wort = anzahl / 64;
    const uint64_t bit = uint64_t{1} << (anzahl % 64);
    for (size_t k = 0; k < p.size(); ++k)
        for (uint64_t m = p[k]; m != 0; m &= m - 1)
            je_paar[k * 64 + static_cast<size_t>(std::countr_zero(m))][wort] |= bit;
    ++anzahl;
}

void Suchliste::anfuegen(int64_t id, std::string_view r, Suchtext text) {
    ids.push_back(id);
    paare.anfuegen(such_paare(text));
    texte.push_back(std::move(text));
    roh += r;
    roh_ende.push_back(static_cast<uint32_t>(roh.size()));
}

std::vector<int64_t> Suchliste::gefunden(const Suchanfrage& anfrage) const {
    // The records that hold every pair of some form of each word, 64 at a time; only they
    // are searched.
    const size_t n = (ids.size() + 63) / 64;
    std::vector<uint64_t> moeglich(n, ~uint64_t{0}), wort(n), form(n);
    for (const std::vector<Paare>& formen : anfrage.paare()) {
        std::fill(wort.begin(), wort.end(), 0);
        for (const Paare& p : formen) {
            std::fill(form.begin(), form.end(), ~uint64_t{0});
            for (size_t k = 0; k < p.size(); ++k)
                for (uint64_t m = p[k]; m != 0; m &= m - 1) {
                    const auto& bits =
                        paare.je_paar[k * 64 + static_cast<size_t>(std::countr_zero(m))];
                    for (size_t w = 0; w < n; ++w) form[w] &= bits[w];
                }
            for (size_t w = 0; w < n; ++w) wort[w] |= form[w];
        }
        for (size_t w = 0; w < n; ++w) moeglich[w] &= wort[w];
    }
    std::vector<int64_t> out;
    for (size_t w = 0; w < n; ++w)
        for (uint64_t m = moeglich[w]; m != 0; m &= m - 1) {
            const size_t i = w * 64 + static_cast<size_t>(std::countr_zero(m));
            if (i < ids.size() && anfrage.treffer(texte[i])) out.push_back(ids[i]);
        }
    return out;
}

Suchbestand suchbestand_lesen(const Suchbestand* alt) {
    auto con = kern::db();
    const auto stand = beginnen(con);  // one state for all four tables
    Suchbestand b = alles_lesen(con, alt);
    b.stand = stand;
    con.rollback();
    return b;
}

Suchbestand suchbestand_aktualisieren(const Suchbestand& alt) {
    return aktualisieren(alt);
}

Suchbestand suchbestand_aktualisieren(Suchbestand&& alt) {
    return aktualisieren(alt);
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
    if (!alt)
        wert = std::make_shared<Suchbestand>(suchbestand_lesen(nullptr));
    else if (alt.use_count() == 1)
        wert = std::make_shared<Suchbestand>(suchbestand_aktualisieren(std::move(*alt)));
    else
        wert = std::make_shared<Suchbestand>(
            suchbestand_aktualisieren(static_cast<const Suchbestand&>(*alt)));
    stand = jetzt;
    return wert;
}

}  // namespace gaeste
