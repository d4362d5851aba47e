/*
 * Builds the year view of one house and turns it into JSON. jahresplan first writes the holder of
 * every night into an array, then derives from it the half-day cells, the monthly and yearly
 * counts and the free gaps, so all of them agree on who holds a night. ansicht_json and to_json
 * share plan_json and differ only in the cells: finished HTML for one, single objects for the
 * other. Both use up the plan they receive, moving its strings into the result.
 */
#include "calendar_view/jahresplan.hpp"

#include <cmath>

#include "core/konstanten.hpp"
#include "lib/jinja/jinja.hpp"

namespace kalender {

namespace {

using json = nlohmann::ordered_json;

// A kind the table does not know (a status stored as sent) ranks and counts as an offer.
int rang(const std::string& kind) {
    const auto it = kern::RANG.find(kind);
    return it == kern::RANG.end() ? 2 : it->second;
}

// Copies what a cell needs, so the finished plan holds no pointers into the Belegungen it was
// built from.
std::optional<Zustand> zustand(const Belegung* b) {
    if (!b) return std::nullopt;
    return Zustand{b->kind, b->id, b->text};
}

// Objects built key by key: an initializer list would copy every value once more, and a
// year view holds thousands of them.
json objekt(size_t n) {
    json j(json::value_t::object);
    j.get_ref<json::object_t&>().reserve(n);
    return j;
}

// Appends without looking for an existing key, so each key must be set only once per object.
void setzen(json& j, const char* k, json v) {
    j.get_ref<json::object_t&>().emplace_back(k, std::move(v));
}

json to_json(std::optional<Zustand>&& z) {
    if (!z) return nullptr;
    json j = objekt(3);
    setzen(j, "kind", std::move(z->kind));
    setzen(j, "id", z->id ? json(*z->id) : json(nullptr));
    setzen(j, "text", std::move(z->text));
    return j;
}

json to_json(const Zaehlung& z) {
    return {{"bestaetigt", z.bestaetigt},
            {"angebot", z.angebot},
            {"block", z.block},
            {"frei", z.frei},
            {"tage", z.tage},
            {"quote", z.quote}};
}

int quote(int bestaetigt, int tage) {
    // `tage` must not be 0; the callers pass a month's length or the year's total. 10 of 31 days
    // is 32.26 and gives 32.
    return static_cast<int>(std::lround(100.0 * bestaetigt / tage));
}

// dd.mm.yyyy, the German short date, written without a format parser: a year view has
// thousands of them.
void datum_de(std::string& out, const text::Date& d) {
    // Fills the digits from the right, so 7 with two places becomes "07". The buffer limits
    // `stellen` to 4.
    const auto ziffern = [&](int n, int stellen) {
        char b[4];
        for (int i = stellen - 1; i >= 0; --i, n /= 10) b[i] = static_cast<char>('0' + n % 10);
        out.append(b, static_cast<size_t>(stellen));
    };
    ziffern(d.d, 2);
    out += '.';
    ziffern(d.m, 2);
    out += '.';
    ziffern(d.y, 4);
}

std::string titel(const text::Date& d, const Belegung* vm, const Belegung* nm) {
    std::string t;
    t.reserve(64);
    t += kern::WT_KURZ[d.weekday()];
    t += ' ';
    datum_de(t, d);
    t += ": ";
    // The pointers are compared, not the names: the same item on both halves is a stay that goes
    // on and shows just its name, while two items make a changeover, even for the same guest.
    if (vm && nm && vm != nm) {
        ((t += "Abreise ") += vm->text) += " · Anreise ";
        t += nm->text;
    } else if (nm && nm != vm) {
        (t += "Anreise ") += nm->text;
    } else if (vm && !nm) {
        ((t += "Abreise ") += vm->text) += " · danach frei";
    } else if (nm) {
        t += nm->text;
    } else {
        t += "frei";
    }
    // The item of the coming night decides on the offer mark; the departing one counts only when
    // that night is free. An offer that leaves as a confirmed stay arrives gets no mark.
    if ((nm && nm->kind == "b-angebot") || (!nm && vm && vm->kind == "b-angebot"))
        t += " · (Angebot)";
    return t;
}

// The half-day class of a holder: confirmed, blocked, anything else an offer.
const char* halb(const std::string& kind) {
    if (kind == "b-bestaetigt") return "b";
    if (kind == "block") return "s";
    return "a";
}

std::string zellen_html(const Monatsplan& m, const std::string& zu_buchung) {
    std::string out;
    out.reserve(m.zellen.size() * 96);
    for (const auto& z : m.zellen) {
        // An empty cell stands for a day the month does not have and keeps every row at the same
        // width.
        if (!z) {
            out += "<td class=\"x\"></td>";
            continue;
        }
        out += "<td class=\"t";
        // Each half gets its own class: a confirmed departure and an arriving offer give "t vb
        // na".
        if (z->vm) (out += " v") += halb(z->vm->kind);
        if (z->nm) (out += " n") += halb(z->nm->kind);
        if (z->we) out += " we";
        if (z->vergangen) out += " alt";
        if (z->heute) out += " heute";
        out += "\" title=\"";
        // The title contains guest names and block titles, so it is escaped before it goes into
        // the attribute.
        jinja::escape_to(out, z->titel);
        out += "\">";
        // zu_buchung is the front part of the link, and the booking id is appended to it. Without
        // an id, or with id 0, the cell has no link.
        if (z->ziel && *z->ziel != 0)
            ((out += "<a href=\"") += zu_buchung) += std::to_string(*z->ziel) + "\"></a>";
        out += "</td>";
    }
    return out;
}

json luecken_json(const std::vector<Luecke>& luecken) {
    json out = json::array();
    for (const Luecke& l : luecken)
        out.push_back({{"von", l.von.iso()}, {"bis", l.bis.iso()}, {"naechte", l.naechte}});
    return out;
}

// The plan with its months; each month's cells come from `zellen(m)` under the key
// `zellen_key`, taken before the month gives up its name.
template <class Zellen>
json plan_json(Jahresplan& p, const char* zellen_key, Zellen zellen) {
    json monate = json::array();
    // The months are emptied along the way, which is why the public functions take the plan by
    // value: a caller who still needs it passes a copy.
    for (Monatsplan& m : p.monate) {
        json z = zellen(m);
        json mj = objekt(4);
        setzen(mj, "monat", m.monat);
        setzen(mj, "name", std::move(m.name));
        setzen(mj, zellen_key, std::move(z));
        setzen(mj, "st", to_json(m.st));
        monate.push_back(std::move(mj));
    }
    json j = objekt(4);
    setzen(j, "haus", p.haus.to_json());
    setzen(j, "monate", std::move(monate));
    setzen(j, "summe", to_json(p.summe));
    setzen(j, "luecken", luecken_json(p.luecken));
    return j;
}

}  // namespace

// Gives each month's cells as one HTML string, so a page can insert them without building
// thousands of objects.
json ansicht_json(Jahresplan p, const std::string& zu_buchung) {
    return plan_json(p, "zellen_html",
                     [&](const Monatsplan& m) { return json(zellen_html(m, zu_buchung)); });
}

json to_json(Jahresplan p) {
    return plan_json(p, "zellen", [](Monatsplan& m) {
        json zellen = json::array();
        zellen.get_ref<json::array_t&>().reserve(m.zellen.size());
        // The cells are taken by reference so that their states and titles can be moved out. A
        // missing day becomes null, which keeps the position in the list equal to the day minus
        // one.
        for (auto& z : m.zellen) {
            if (!z) {
                zellen.push_back(nullptr);
                continue;
            }
            json c = objekt(9);
            setzen(c, "d", z->d.iso());
            setzen(c, "vm", to_json(std::move(z->vm)));
            setzen(c, "nm", to_json(std::move(z->nm)));
            setzen(c, "we", z->we);
            setzen(c, "vergangen", z->vergangen);
            setzen(c, "heute", z->heute);
            setzen(c, "ziel", z->ziel ? json(*z->ziel) : json(nullptr));
            setzen(c, "frei", z->frei);
            setzen(c, "titel", std::move(z->titel));
            zellen.push_back(std::move(c));
        }
        return zellen;
    });
}

// The window is one day wider at both ends: the morning of 1 January belongs to the night of 31
// December before it.
Jahresplan jahresplan(const sql::Row& h, int y, const text::Date& heute) {
    const text::Date ys{y, 1, 1}, ye{y + 1, 1, 1};
    return jahresplan(h, y, heute, belegungen(ys.plus_days(-1), ye.plus_days(1)));
}

// `b` must cover the nights from 31 December of y - 1 to 31 December of y; a night missing there
// would be shown as free.
Jahresplan jahresplan(const sql::Row& h, int y, const text::Date& heute, const Belegungen& b) {
    const text::Date ys{y, 1, 1}, ye{y + 1, 1, 1};
    // The nights from 31 December of y - 1 up to 1 January of y + 1, by item identity.
    const long erste = ys.days() - 1, letzte = ye.days();
    // One slot per night, with index 0 for 31 December of the year before. A year of 365 days
    // needs 367 slots.
    std::vector<const Belegung*> nacht(static_cast<size_t>(letzte - erste + 1), nullptr);
    for (const Belegung& it : von_haus(b, h["id"].as_int())) {
        // Both ends are clipped to the array, since a stay may begin before or end after it. The
        // departure day is left out, as its night belongs to the next guest.
        const long bis = std::min(it.abreise.days(), letzte + 1);
        for (long d = std::max(it.anreise.days(), erste); d < bis; ++d) {
            const Belegung*& halter = nacht[static_cast<size_t>(d - erste)];
            // When items overlap, the higher rank takes the night. On equal rank the earlier item
            // in the house's list stays, which puts stays before blocked periods.
            if (!halter || rang(it.kind) > rang(halter->kind)) halter = &it;
        }
    }
    // There is no range check here: `d` must lie between `erste` and `letzte`, as it does for each
    // day of the year and the day before it.
    const auto halter = [&](long d) { return nacht[static_cast<size_t>(d - erste)]; };

    Jahresplan p;
    p.haus = h;
    const long heute_t = heute.days();
    for (int m = 1; m <= 12; ++m) {
        Monatsplan mp;
        mp.monat = m;
        mp.name = kern::MONATE[static_cast<size_t>(m)];
        const int n = text::days_in_month(y, m);
        mp.zellen.reserve(31);
        for (int t = 1; t <= 31; ++t) {
            if (t > n) {
                mp.zellen.emplace_back();
                continue;
            }
            const text::Date d{y, m, t};
            const long dt = d.days();
            // The morning belongs to last night's holder and the rest of the day to tonight's. A
            // stay from 5 to 8 March has only nm on the 5th, both on the 6th and 7th and only vm
            // on the 8th. The counts go by tonight's holder, so this stay counts three days and
            // each day counts once.
            const Belegung* vm = halter(dt - 1);
            const Belegung* nm = halter(dt);
            if (!nm)
                ++mp.st.frei;
            else if (nm->kind == "b-bestaetigt")
                ++mp.st.bestaetigt;
            else if (nm->kind == "block")
                ++mp.st.block;
            else
                ++mp.st.angebot;
            // The link prefers tonight's booking. A blocked period has no id, so on a day when a
            // guest leaves and a block begins, the link leads to the departing booking.
            std::optional<long long> ziel;
            if (nm && nm->id)
                ziel = nm->id;
            else if (vm && vm->id)
                ziel = vm->id;
            mp.zellen.push_back(Zelle{.d = d,
                                      .vm = zustand(vm),
                                      .nm = zustand(nm),
                                      .we = d.weekday() >= 5,
                                      .vergangen = dt < heute_t,
                                      .heute = dt == heute_t,
                                      .ziel = ziel,
                                      .frei = !nm,
                                      .titel = titel(d, vm, nm)});
        }
        mp.st.tage = n;
        mp.st.quote = quote(mp.st.bestaetigt, n);
        p.summe.bestaetigt += mp.st.bestaetigt;
        p.summe.angebot += mp.st.angebot;
        p.summe.block += mp.st.block;
        p.summe.frei += mp.st.frei;
        p.summe.tage += n;
        p.monate.push_back(std::move(mp));
    }
    // The yearly rate comes from the summed days, not from the mean of the monthly rates, which
    // would give short months too much weight.
    p.summe.quote = quote(p.summe.bestaetigt, p.summe.tage);

    // Gaps are listed from today on, or from 1 January for a future year. For a past year `d`
    // starts at the end, so the list stays empty.
    long d = heute < ye ? std::max(ys, heute).days() : ye.days();
    while (d < ye.days()) {
        if (halter(d)) {
            ++d;
            continue;
        }
        // `bis` is the first night taken again, so it can serve as a departure day: free nights on
        // the 10th, 11th and 12th give 10 to 13 with 3 nights. A gap still open at the end of the
        // year is cut at 1 January.
        const long von = d;
        while (d < ye.days() && !halter(d)) ++d;
        p.luecken.push_back({.von = text::Date::from_days(von),
                             .bis = text::Date::from_days(d),
                             .naechte = d - von});
    }
    return p;
}

}  // namespace kalender
