// The payments page: every payment row sorted into four groups, with sums per status.
#include <charconv>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "core/abgebildet.hpp"
#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/einstellungen.hpp"
#include "core/nachlesen.hpp"
#include "language/format.hpp"
#include "language/texte.hpp"
#include "lib/text/date.hpp"
#include "lib/web/app.hpp"
#include "payments/zahlungen.hpp"
#include "payments/zahlungsliste.hpp"

namespace zahlungen {

namespace {

using json = nlohmann::ordered_json;

bool nur_ziffern(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool hat_status(const Zahlungszeile& z, std::initializer_list<std::string_view> status) {
    for (const auto* p : {&z.anzahlung, &z.rest})
        if (*p)
            for (const auto st : status)
                if ((*p)->status == st) return true;
    return false;
}

json einstellung_oder_nichts(const kern::Einstellungen& s, const char* key) {
    const auto it = s.find(key);
    return it == s.end() ? json(nullptr) : json(it->second);
}

// The rows of a view, and for the default view each row's markup as the row template
// renders it (none when it is not kept).
struct Fenster {
    std::vector<Zahlungszeile> zeilen;
    std::vector<std::string> html;
};

// The rows of the page, kept until the last of them is sent.
struct Seitendaten {
    std::shared_ptr<const Fenster> fenster;                    // the recent rows
    std::shared_ptr<const std::vector<Zahlungszeile>> aelter;  // with `alle`: the others
    std::vector<const Zahlungszeile*> zeilen;                  // both in list order
    std::vector<const std::string*> html;                      // per row: its kept markup
    std::shared_ptr<const jinja::Template> vorlage;            // the row template
    std::vector<std::vector<size_t>> teile;                    // per group with rows: its rows
    json rows;  // the values of the rows rendered last
    std::string heute;
    size_t teil = 0, naechste = 0;  // the next row to send
};

constexpr std::string_view ZEILEN_MARKE = "<!--ZEILEN-->";
constexpr const char* ZEILENVORLAGE = "_zahlungen_zeilen.html";
// How each row's markup begins; no printed value can hold it, as values are escaped.
constexpr std::string_view ZEILENANFANG = "<tbody class=\"zahlungszeile\"";
// Rows per rendered piece: enough that a piece costs little beyond its rows.
constexpr size_t STUECK = 200;
// Bytes of kept markup per piece: the server sends a piece this large as it is, and the
// piece stays small enough to be built in memory already at hand.
constexpr size_t STUECK_BYTES = 64 * 1024;

// The row values are written into those of the piece before, keeping their memory: a
// value of text takes the new text in place, a member keeps its name.
void setze(json& ziel, std::string_view text) {
    if (ziel.is_string())
        ziel.get_ref<std::string&>().assign(text);
    else
        ziel = std::string(text);
}
void setze(json& ziel, const sql::Value& v) {
    v.assign_to(ziel);
}
void setze(json& ziel, const std::optional<text::Date>& d) {
    if (!d) {
        ziel = nullptr;
        return;
    }
    if (d->y < 0 || d->y > 9999 || d->m < 0 || d->m > 99 || d->d < 0 || d->d > 99) {
        const std::string iso = d->iso();
        setze(ziel, std::string_view(iso));
        return;
    }
    // written digit by digit: every row has several dates
    char t[10];
    const auto zwei = [](char* p, int v) {
        p[0] = static_cast<char>('0' + v / 10);
        p[1] = static_cast<char>('0' + v % 10);
    };
    zwei(t, d->y / 100);
    zwei(t + 2, d->y % 100);
    t[4] = '-';
    zwei(t + 5, d->m);
    t[7] = '-';
    zwei(t + 8, d->d);
    setze(ziel, std::string_view(t, sizeof t));
}

// Member `i` of the object `o`, named `name`: an object's members are always set in the
// same order.
json& feld(json& o, size_t i, const char* name) {
    if (!o.is_object()) {
        o = json::object();
        // room for the most members an object here has: growing copies every member
        o.get_ref<json::object_t&>().reserve(20);
    }
    auto& m = o.get_ref<json::object_t&>();
    if (i < m.size()) return (m.begin() + static_cast<std::ptrdiff_t>(i))->second;
    return m.emplace_back(name, nullptr).second;
}

// `a` as a list of `n` values.
json::array_t& liste(json& a, size_t n) {
    if (!a.is_array()) a = json::array();
    auto& v = a.get_ref<json::array_t&>();
    v.resize(n);
    return v;
}

// An address of a route with one number in it, built by the router once and completed per
// row: the rows print several addresses each.
class Adresse {
  public:
    // `vorher` and `nachher` are the route's other values before and after the number's.
    Adresse(std::string_view route, const char* name, web::Pairs vorher = {},
            const web::Pairs& nachher = {})
        : route_(route), name_(name), werte_(std::move(vorher)) {
        stelle_ = werte_.size();
        werte_.emplace_back(name_, std::string(MARKE));
        werte_.insert(werte_.end(), nachher.begin(), nachher.end());
    }
    void setze(json& ziel, const std::string& nummer) {
        if (!gebaut_) {
            // built at the first use: a row that prints none asks the router for none
            gebaut_ = true;
            const std::string url = web::url_for(route_, werte_);
            const size_t i = url.find(MARKE);
            if (i != std::string::npos && url.find(MARKE, i + 1) == std::string::npos) {
                vor_ = url.substr(0, i);
                nach_ = url.substr(i + MARKE.size());
                geteilt_ = true;
            }
        }
        std::string* t = ziel.is_string() ? &ziel.get_ref<std::string&>() : nullptr;
        if (!t) {
            ziel = std::string();
            t = &ziel.get_ref<std::string&>();
        }
        if (!geteilt_) {
            werte_[stelle_].second = nummer;
            *t = web::url_for(route_, werte_);
            return;
        }
        t->assign(vor_).append(nummer).append(nach_);
    }

  private:
    // digits, as the number's converter takes them, that no route holds
    static constexpr std::string_view MARKE = "918273645546372819";
    std::string route_, name_;
    web::Pairs werte_;
    size_t stelle_ = 0;
    bool gebaut_ = false, geteilt_ = false;
    std::string vor_, nach_;
};

// The addresses a row prints, made once per piece.
struct Adressen {
    Adresse buchung{"buchung", "bid"};
    Adresse teilzahlung_neu{"teilzahlung_neu", "bid"};
    Adresse bezahlt_anzahlung{"zahlung_bezahlt", "bid", {}, {{"art", "anzahlung"}}};
    Adresse bezahlt_rest{"zahlung_bezahlt", "bid", {}, {{"art", "rest"}}};
    Adresse teilzahlung_loeschen{"teilzahlung_loeschen", "tid"};
};

// A value as the template's filters print it, written here: every row prints several.
void setze_text(json& ziel, const std::string& text) {
    setze(ziel, std::string_view(text));
}
void setze_eur(json& ziel, double x) {
    if (!ziel.is_string()) ziel = std::string();
    std::string& t = ziel.get_ref<std::string&>();
    t.clear();
    i18n::eur_anhaengen(t, x);
}
// As the filter `de` prints the date's ISO text.
std::string datum_de(const std::optional<text::Date>& d) {
    if (!d) return "";
    if (d->y >= 1 && d->y <= 9999 && text::Date::valid(d->y, d->m, d->d)) return i18n::fmt_date(*d);
    return i18n::de(i18n::Wert(d->iso()));
}

// What a row shows of an item.
void posten_setzen(json& o, const Posten& p, const std::string& bid, Adressen& a) {
    setze(feld(o, 0, "art"), std::string_view(p.art));
    feld(o, 1, "betrag") = p.betrag;
    setze(feld(o, 2, "frist"), p.frist);
    feld(o, 3, "auto") = p.auto_;
    setze(feld(o, 4, "bezahlt"), std::string_view(p.bezahlt));
    setze(feld(o, 5, "status"), std::string_view(p.status));
    feld(o, 6, "tage") = p.tage ? json(*p.tage) : json(nullptr);
    feld(o, 7, "gezahlt") = p.gezahlt;
    feld(o, 8, "offen") = p.offen;
    json& teile = feld(o, 9, "teile");
    if (p.teile.empty()) {
        teile = nullptr;  // as empty to the template, without a list
    } else {
        json::array_t& v = liste(teile, p.teile.size());
        for (size_t i = 0; i < v.size(); ++i) {
            size_t k = 0;
            for (const char* n : {"id", "datum", "betrag", "notiz"})
                setze(feld(v[i], k++, n), p.teile[i][n]);
            // each member is made before the next is read: a new member may move the others
            setze_text(feld(v[i], 4, "datum_de"), i18n::de(i18n::Wert(p.teile[i]["datum"])));
            setze_text(feld(v[i], 5, "betrag_eur"), i18n::eur(i18n::Wert(p.teile[i]["betrag"])));
            a.teilzahlung_loeschen.setze(feld(v[i], 6, "link"), p.teile[i]["id"].str());
        }
    }
    setze(feld(o, 10, "ziel"), p.ziel);
    setze_eur(feld(o, 11, "betrag_eur"), p.betrag);
    setze_eur(feld(o, 12, "gezahlt_eur"), p.gezahlt);
    setze_eur(feld(o, 13, "offen_eur"), p.offen);
    setze_text(feld(o, 14, "offen_num"), i18n::fmt_num(p.offen));
    setze_text(feld(o, 15, "frist_de"), datum_de(p.frist));
    setze_text(feld(o, 16, "ziel_de"), datum_de(p.ziel));
    setze_text(feld(o, 17, "bezahlt_de"), i18n::de(i18n::Wert(p.bezahlt)));
    (p.art == "anzahlung" ? a.bezahlt_anzahlung : a.bezahlt_rest).setze(feld(o, 18, "link"), bid);
}

// What a row shows: the booking's number, guest and stay, and its items.
void zeile_setzen(json& o, const Zahlungszeile& z, Adressen& a) {
    json& b = feld(o, 0, "b");
    size_t k = 0;
    for (const char* n : {"id", "gast", "anreise", "abreise"}) setze(feld(b, k++, n), z.b[n]);
    json::array_t& posten = liste(feld(o, 1, "posten"), (z.anzahlung ? 1 : 0) + (z.rest ? 1 : 0));
    const std::string bid = z.b["id"].str();
    size_t j = 0;
    for (const auto* p : {&z.anzahlung, &z.rest})
        if (*p) posten_setzen(posten[j++], **p, bid, a);
    a.buchung.setze(feld(o, 2, "link"), bid);
    json& neu = feld(o, 3, "neu_link");
    const bool offen =
        (z.anzahlung && z.anzahlung->bezahlt.empty()) || (z.rest && z.rest->bezahlt.empty());
    if (offen)
        a.teilzahlung_neu.setze(neu, bid);
    else
        neu = nullptr;
    setze_text(feld(o, 4, "an"), i18n::de(i18n::Wert(z.b["anreise"])));
    setze_text(feld(o, 5, "ab"), i18n::de(i18n::Wert(z.b["abreise"])));
}

// The markup of the rows, as one text; `rows` holds their values while it renders.
std::string rendern(const jinja::Template& t, std::span<const Zahlungszeile* const> zeilen,
                    const std::string& heute, json& rows) {
    json::array_t& v = liste(rows, zeilen.size());
    Adressen a;
    for (size_t i = 0; i < v.size(); ++i) zeile_setzen(v[i], *zeilen[i], a);
    jinja::Context c;
    c.emplace("rows", jinja::Value::ref(rows));
    c.emplace("heute", heute);
    return t.render(c);
}

// Renders the markup of every row that has none yet, a piece at a time; false when the
// rendered text does not fall apart into one piece per row.
bool markup_fuellen(Fenster& f, const jinja::Template& t, const std::string& heute) {
    f.html.resize(f.zeilen.size());
    std::vector<size_t> fehlend;
    json rows;
    for (size_t i = 0; i < f.zeilen.size(); ++i)
        if (f.html[i].empty()) fehlend.push_back(i);
    for (size_t a = 0; a < fehlend.size(); a += STUECK) {
        const std::span<const size_t> stueck =
            std::span(fehlend).subspan(a, std::min(STUECK, fehlend.size() - a));
        std::vector<const Zahlungszeile*> zeilen;
        for (const size_t i : stueck) zeilen.push_back(&f.zeilen[i]);
        const std::string text = rendern(t, zeilen, heute, rows);
        size_t von = 0;
        for (size_t k = 0; k < stueck.size(); ++k) {
            if (text.compare(von, ZEILENANFANG.size(), ZEILENANFANG) != 0) return false;
            const size_t bis =
                k + 1 < stueck.size() ? text.find(ZEILENANFANG, von + 1) : text.size();
            if (bis == std::string::npos) return false;
            f.html[stueck[k]] = text.substr(von, bis - von);
            von = bis;
        }
    }
    return true;
}

// The next rows of group piece `teil`, or nothing once they are all sent: kept markup as
// it is, the rows between rendered together.
std::optional<std::string> zeilen_stueck(Seitendaten& d, size_t teil) {
    if (teil != d.teil) {
        d.teil = teil;
        d.naechste = 0;
    }
    if (teil >= d.teile.size() || d.naechste >= d.teile[teil].size()) return std::nullopt;
    const std::vector<size_t>& zeilen = d.teile[teil];
    std::string out;
    std::vector<const Zahlungszeile*> lauf;
    const auto lauf_rendern = [&] {
        if (lauf.empty()) return;
        if (out.empty())
            out = rendern(*d.vorlage, lauf, d.heute, d.rows);
        else
            out += rendern(*d.vorlage, lauf, d.heute, d.rows);
        lauf.clear();
    };
    for (size_t n = 0; d.naechste < zeilen.size() && n < STUECK && out.size() < STUECK_BYTES;
         ++d.naechste) {
        const size_t i = zeilen[d.naechste];
        if (const std::string* h = d.html[i]) {
            lauf_rendern();
            out += *h;
        } else {
            lauf.push_back(d.zeilen[i]);
            ++n;
        }
    }
    lauf_rendern();
    return out;
}

// The rows of the last recent window shown with their markup, for one day, the state of the
// database they were read at and the row template: the page is opened again and again, and
// its rows take many reads and much rendering. After a commit only the rows of the bookings
// it touched are read and rendered again. The whole history is never kept.
struct LetztesFenster {
    std::mutex sperre;
    kern::Lesestand gelesen;
    std::shared_ptr<const i18n::Overrides> texte;  // they decide prices
    text::Date heute;
    std::optional<long long> haus;
    std::shared_ptr<const jinja::Template> vorlage;  // a new one with another language
    // Copies are handed out only under the lock, so a use count of one means that no page
    // still sends these rows and they may be taken apart.
    std::shared_ptr<Fenster> fenster;
};

// What a row reads: its booking with the guest's name and language, the booking's
// positions, part payments and documents, and what every price reads (houses, seasons,
// settings). The cash book and imported calendar blocks play no part.
const kern::Bezuege& bezuege() {
    using kern::Bezug;
    static const kern::Bezuege b = {{"bookings", Bezug::buchung},    {"guests", Bezug::gast},
                                    {"positionen", Bezug::kind},     {"teilzahlungen", Bezug::kind},
                                    {"documents", Bezug::kind},      {"kasse", Bezug::keiner},
                                    {"kasse_dauer", Bezug::keiner},  {"blocks", Bezug::keiner},
                                    {"micazu_ignore", Bezug::keiner}};
    return b;
}

bool frueher(const Zahlungszeile& x, const Zahlungszeile& y) {
    const std::string ax = x.b["anreise"].str(), ay = y.b["anreise"].str();
    return ax != ay ? ax < ay : x.b["id"].as_int() < y.b["id"].as_int();
}

// The rows kept with those of the bookings `ids` read again, in the list's order; a kept row
// keeps its markup when `mit_html`.
std::shared_ptr<Fenster> nachgelesen(std::shared_ptr<Fenster> alt, const std::set<int64_t>& ids,
                                     const text::Date& heute, std::optional<long long> haus,
                                     bool mit_html) {
    std::vector<Zahlungszeile> neu =
        zahlungsliste_fuer(std::vector<long long>(ids.begin(), ids.end()), heute, false, haus);
    const bool allein = alt.use_count() == 1;
    mit_html = mit_html && alt->html.size() == alt->zeilen.size();
    auto out = std::make_shared<Fenster>();
    out->zeilen.reserve(alt->zeilen.size() + neu.size());
    out->html.reserve(alt->zeilen.size() + neu.size());
    auto n = neu.begin();
    const auto neue_bis = [&](const Zahlungszeile* z) {
        for (; n != neu.end() && (!z || frueher(*n, *z)); ++n) {
            out->zeilen.push_back(std::move(*n));
            out->html.emplace_back();
        }
    };
    for (size_t i = 0; i < alt->zeilen.size(); ++i) {
        Zahlungszeile& z = alt->zeilen[i];
        if (ids.count(z.b["id"].as_int())) continue;
        neue_bis(&z);
        out->zeilen.push_back(allein ? std::move(z) : z);
        out->html.push_back(!mit_html ? std::string()
                            : allein  ? std::move(alt->html[i])
                                      : alt->html[i]);
    }
    neue_bis(nullptr);
    return out;
}

std::shared_ptr<const Fenster> fenster_zeilen(const text::Date& heute,
                                              std::optional<long long> haus,
                                              const std::shared_ptr<const jinja::Template>& t) {
    const auto frisch = [&] {
        auto neu = std::make_shared<Fenster>();
        neu->zeilen = zahlungsliste(heute, false, haus);
        return neu;
    };
    if (kern::gebunden()) return frisch();
    static LetztesFenster f;
    const uint64_t stand = kern::datenstand();  // before anything is read
    const std::shared_ptr<const i18n::Overrides> texte = i18n::overrides();
    // One reader at a time: a page waiting for the rows takes them instead of reading too.
    const std::lock_guard lock(f.sperre);
    if (f.heute != heute || f.haus != haus || f.texte != texte) f.fenster.reset();
    if (f.fenster && f.gelesen.stand == stand && f.vorlage == t) return f.fenster;
    if (stand < f.gelesen.stand) return frisch();  // the page reads an older state
    auto alt = std::move(f.fenster);               // a failed read leaves none
    const bool gleiche_vorlage = f.vorlage == t;
    f.vorlage.reset();
    std::shared_ptr<Fenster> neu;
    if (alt && f.gelesen.stand == stand) {
        neu = nachgelesen(std::move(alt), {}, heute, haus, gleiche_vorlage);
    } else {
        kern::Nachzulesen n = kern::nachzulesen(f.gelesen, bezuege());
        neu = n.alles || !alt
                  ? frisch()
                  : nachgelesen(std::move(alt), n.buchungen, heute, haus, gleiche_vorlage);
        f.gelesen = n.neu;
    }
    if (!markup_fuellen(*neu, *t, heute.iso())) neu->html.clear();
    f.fenster = std::move(neu);
    f.heute = heute;
    f.haus = haus;
    f.texte = texte;
    f.vorlage = t;
    return f.fenster;
}

}  // namespace

web::Response zahlungen_seite(web::Request& r) {
    const text::Date heute = text::today();
    const bool alle = r.args.get("alle") == "1";
    const std::string haus = r.args.get("haus");

    std::optional<long long> haus_id;
    if (nur_ziffern(haus)) {
        haus_id = -1;  // a number too large for an id matches no house
        std::from_chars(haus.data(), haus.data() + haus.size(), *haus_id);
    }
    auto daten = std::make_shared<Seitendaten>();
    daten->vorlage = web::current_request()->app->jinja().get_template(ZEILENVORLAGE);
    // The complete list is the recent one, as kept, with the older rows merged in.
    if (alle) {
        const kern::Abgebildet abgebildet;
        daten->fenster = fenster_zeilen(heute, haus_id, daten->vorlage);
        daten->aelter = std::make_shared<const std::vector<Zahlungszeile>>(
            zahlungsliste_aelter(heute, haus_id));
    } else {
        daten->fenster = fenster_zeilen(heute, haus_id, daten->vorlage);
    }
    {
        const Fenster& f = *daten->fenster;
        const bool mit_html = f.html.size() == f.zeilen.size();
        static const std::vector<Zahlungszeile> keine;
        const std::vector<Zahlungszeile>& aelter = daten->aelter ? *daten->aelter : keine;
        daten->zeilen.reserve(f.zeilen.size() + aelter.size());
        daten->html.reserve(f.zeilen.size() + aelter.size());
        auto a = aelter.begin();
        for (size_t i = 0; i <= f.zeilen.size(); ++i) {
            for (; a != aelter.end() && (i == f.zeilen.size() || frueher(*a, f.zeilen[i])); ++a) {
                daten->zeilen.push_back(&*a);
                daten->html.push_back(nullptr);
            }
            if (i == f.zeilen.size()) break;
            daten->zeilen.push_back(&f.zeilen[i]);
            daten->html.push_back(mit_html ? &f.html[i] : nullptr);
        }
    }
    daten->heute = heute.iso();
    const std::vector<const Zahlungszeile*>& zeilen = daten->zeilen;

    double ueberfaellig = 0, bald = 0, offen = 0, bezahlt = 0, ohne = 0;
    for (const Zahlungszeile* z : zeilen)
        for (const auto* p : {&z->anzahlung, &z->rest}) {
            if (!*p) continue;
            const Posten& q = **p;
            if (q.status == "bezahlt") {
                bezahlt += q.betrag;
                continue;
            }
            bezahlt += q.gezahlt;
            (q.status == "ueberfaellig" ? ueberfaellig
             : q.status == "bald"       ? bald
             : q.status == "offen"      ? offen
                                        : ohne) += q.offen;
        }
    const json summe = {{"ueberfaellig", ueberfaellig},
                        {"bald", bald},
                        {"offen", offen},
                        {"bezahlt", bezahlt},
                        {"ohne", ohne}};

    // Each row in the first group it belongs to.
    static const char* const GRUPPEN[][2] = {{"ueberfaellig", "Überfällig"},
                                             {"bald", "Demnächst fällig"},
                                             {"offen", "Offen"},
                                             {"bezahlt", "Vollständig bezahlt"}};
    std::vector<std::vector<size_t>> je_gruppe(4);
    for (size_t i = 0; i < zeilen.size(); ++i) {
        const Zahlungszeile& z = *zeilen[i];
        const size_t g = hat_status(z, {"ueberfaellig"})    ? 0
                         : hat_status(z, {"bald"})          ? 1
                         : hat_status(z, {"offen", "ohne"}) ? 2
                                                            : 3;
        je_gruppe[g].push_back(i);
    }
    json gruppen = json::array();
    for (size_t g = 0; g < 4; ++g) {
        gruppen.push_back(json::array({GRUPPEN[g][0], GRUPPEN[g][1], je_gruppe[g].size()}));
        if (!je_gruppe[g].empty()) daten->teile.push_back(std::move(je_gruppe[g]));
    }

    json houses = json::array();
    for (const auto& h : kern::q("SELECT * FROM houses ORDER BY id")) houses.push_back(h.to_json());
    const kern::Einstellungen s = kern::get_settings();
    jinja::Context c;
    c.emplace("gruppen", std::move(gruppen));
    c.emplace("summe", summe);
    c.emplace("alle", alle);
    c.emplace("haus", haus);
    c.emplace("houses", std::move(houses));
    c.emplace("anz_tage", einstellung_oder_nichts(s, "anzahlung_frist_tage"));
    c.emplace("rest_tage", einstellung_oder_nichts(s, "rest_frist_tage"));
    c.emplace("ZEILEN", jinja::Value(jinja::Markup{std::string(ZEILEN_MARKE)}));
    std::string seite = web::render_template("zahlungen.html", c).body;
    return web::streamed_html(std::move(seite), ZEILEN_MARKE,
                              [daten](size_t teil) { return zeilen_stueck(*daten, teil); });
}

}  // namespace zahlungen
