#include "guests/suchbestand.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "documents/gast_anzeige.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste {

namespace {

// A column as a search field (see feld_text), its kind noted in `roh`: two rows with the
// same `roh` give the same search text.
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
    const auto n = static_cast<uint32_t>(f.size());
    roh.append(reinterpret_cast<const char*>(&n), sizeof n);
    roh += f;
    return f;
}

// Text columns only; anything else reads as "". Bytes stored before input was checked
// that are no UTF-8 read as U+FFFD, as the name patterns need valid text.
std::string nur_text(std::string_view f, int typ) {
    if (typ != SQLITE_TEXT) return {};
    return text::valid_utf8(f);
}

// The old record with `id`, if any; `hint` follows ascending reads.
template <class T>
const std::shared_ptr<const T>* frueher(const Suchliste<T>* alt, int64_t id, size_t& hint) {
    if (!alt) return nullptr;
    const auto& ids = alt->ids;
    if (hint < ids.size() && ids[hint] == id) return &alt->eintraege[hint++];
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return nullptr;
    hint = static_cast<size_t>(it - ids.begin());
    return &alt->eintraege[hint++];
}

template <class T>
const std::shared_ptr<const T>& eintrag(const Suchliste<T>& l, size_t i) {
    return l.eintraege[i];
}

// Tables come in id order, so this rarely has to sort.
template <class T>
void sortieren(Suchliste<T>& l) {
    if (std::is_sorted(l.ids.begin(), l.ids.end())) return;
    std::vector<size_t> folge(l.ids.size());
    for (size_t i = 0; i < folge.size(); ++i) folge[i] = i;
    std::sort(folge.begin(), folge.end(), [&](size_t a, size_t b) { return l.ids[a] < l.ids[b]; });
    Suchliste<T> s;
    s.ids.reserve(folge.size());
    s.eintraege.reserve(folge.size());
    for (const size_t k : folge) {
        s.ids.push_back(l.ids[k]);
        s.eintraege.push_back(std::move(l.eintraege[k]));
    }
    l = std::move(s);
}

// The position of `id` in ascending `ids`.
std::optional<size_t> platz(const std::vector<int64_t>& ids, int64_t id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    return static_cast<size_t>(it - ids.begin());
}

void gaeste_lesen(sql::Connection& con, const Suchbestand* alt, Suchbestand& b) {
    std::array<std::string, 8> puffer;
    std::string roh;
    size_t hint = 0;
    con.each(
        "SELECT id, name, email, telefon, strasse, plz, ort, land, notizen FROM guests", {},
        [&](const sql::Cursor& c) {
            const int64_t id = c.integer(0);
            roh.clear();
            std::array<std::string_view, 8> f;
            std::array<int, 8> typ;
            for (int i = 0; i < 8; ++i) f[i] = feld(c, i + 1, puffer[i], roh, typ[i]);
            b.gaeste.ids.push_back(id);
            const auto* e = frueher(alt ? &alt->gaeste : nullptr, id, hint);
            if (e && (*e)->roh == roh) {
                b.gaeste.eintraege.push_back(*e);
                return;
            }
            auto g = std::make_shared<Gastsuche>();
            g->roh = roh;
            g->name = nur_text(f[0], typ[0]);
            g->email = nur_text(f[1], typ[1]);
            g->telefon = nur_text(f[2], typ[2]);
            g->anzeige = std::string(dokumente::gast_anzeige_teil(g->name));
            g->name_n = such_norm(f[0]);
            g->email_n = such_norm(f[1]);
            g->telefon_n = such_norm(f[2]);
            g->anzeige_n = such_norm(g->anzeige);
            const std::array<const std::string*, 3> normal{&g->name_n, &g->email_n, &g->telefon_n};
            g->text = such_text(f, normal);
            b.gaeste.eintraege.push_back(std::move(g));
        });
    sortieren(b.gaeste);
}

void haeuser_lesen(sql::Connection& con, const Suchbestand* alt, Suchbestand& b) {
    con.each("SELECT id, name FROM houses", {}, [&](const sql::Cursor& c) {
        const int64_t id = c.integer(0);
        std::string name = c.value(1).str();
        if (alt) {
            const auto it = alt->haeuser.find(id);
            if (it != alt->haeuser.end() && it->second->name == name) {
                b.haeuser[id] = it->second;
                return;
            }
        }
        auto h = std::make_shared<Haussuche>();
        h->name_n = such_norm(name);
        h->name = std::move(name);
        b.haeuser[id] = std::move(h);
    });
}

void buchungen_lesen(sql::Connection& con, const Suchbestand* alt, Suchbestand& b) {
    std::array<std::string, 6> puffer;
    std::string roh, nummer;
    size_t hint = 0;
    con.each(
        "SELECT id, guest_id, house_id, status, notizen, flug_an, flug_ab, micazu_uid, quelle "
        "FROM bookings",
        {}, [&](const sql::Cursor& c) {
            const auto g = platz(b.gaeste.ids, c.integer(1));
            const auto h = b.haeuser.find(c.integer(2));
            if (!g || h == b.haeuser.end()) return;
            const auto& gast = eintrag(b.gaeste, *g);
            const auto& haus = h->second;
            const int64_t id = c.integer(0);
            roh.clear();
            std::array<std::string_view, 6> f;
            std::array<int, 6> typ;
            for (int i = 0; i < 6; ++i) f[i] = feld(c, i + 3, puffer[i], roh, typ[i]);
            b.buchungen.ids.push_back(id);
            const auto* alt_e = frueher(alt ? &alt->buchungen : nullptr, id, hint);
            if (alt_e && (*alt_e)->roh == roh && (*alt_e)->gast == gast && (*alt_e)->haus == haus) {
                b.buchungen.eintraege.push_back(*alt_e);
                return;
            }
            auto e = std::make_shared<Buchungssuche>();
            e->roh = roh;
            e->gast = gast;
            e->haus = haus;
            BuchungSuchwerte w;
            w.id = id;
            w.gast = gast->name;
            w.gast_anzeige = gast->anzeige;
            w.email = gast->email;
            w.telefon = gast->telefon;
            w.haus = haus->name;
            w.status = typ[0] == SQLITE_TEXT ? f[0] : std::string_view();
            w.notizen = f[1];
            w.flug_an = f[2];
            w.flug_ab = f[3];
            w.micazu_uid = f[4];
            w.quelle = typ[5] == SQLITE_TEXT ? f[5] : std::string_view();
            // Field order of buchung_felder.
            const std::array<const std::string*, 9> normal{
                nullptr, &gast->name_n, &gast->anzeige_n, &haus->name_n,   nullptr,
                nullptr, nullptr,       &gast->email_n,   &gast->telefon_n};
            e->text = such_text(buchung_felder(w, nummer), normal);
            b.buchungen.eintraege.push_back(std::move(e));
        });
    sortieren(b.buchungen);
}

void dokumente_lesen(sql::Connection& con, const Suchbestand* alt, Suchbestand& b) {
    std::string puffer, roh;
    size_t hint = 0;
    con.each("SELECT id, booking_id, nummer FROM documents", {}, [&](const sql::Cursor& c) {
        const auto k = platz(b.buchungen.ids, c.integer(1));
        if (!k) return;
        const auto& gast = eintrag(b.buchungen, *k)->gast;
        const int64_t id = c.integer(0);
        roh.clear();
        int typ = 0;
        const std::string_view nummer = feld(c, 2, puffer, roh, typ);
        b.dokumente.ids.push_back(id);
        const auto* alt_e = frueher(alt ? &alt->dokumente : nullptr, id, hint);
        if (alt_e && (*alt_e)->roh == roh && (*alt_e)->gast == gast) {
            b.dokumente.eintraege.push_back(*alt_e);
            return;
        }
        auto e = std::make_shared<Dokumentsuche>();
        e->roh = roh;
        e->gast = gast;
        const std::array<std::string_view, 2> f{nummer, gast->name};
        const std::array<const std::string*, 2> normal{nullptr, &gast->name_n};
        e->text = such_text(f, normal);
        b.dokumente.eintraege.push_back(std::move(e));
    });
    sortieren(b.dokumente);
}

}  // namespace

Suchbestand suchbestand_lesen(const Suchbestand* alt) {
    auto con = kern::db();
    con.script("BEGIN");  // one state for all four
    Suchbestand b;
    gaeste_lesen(con, alt, b);
    haeuser_lesen(con, alt, b);
    buchungen_lesen(con, alt, b);
    dokumente_lesen(con, alt, b);
    con.rollback();
    return b;
}

std::shared_ptr<const Suchbestand> suchbestand() {
    // One update at a time: a second search waiting for it gets its result instead of
    // repeating the work.
    static std::mutex mutex;
    static uint64_t stand = 0;
    static std::shared_ptr<const Suchbestand> wert;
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
    wert = std::make_shared<const Suchbestand>(suchbestand_lesen(wert.get()));
    stand = jetzt;
    return wert;
}

}  // namespace gaeste
