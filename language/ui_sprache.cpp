#include "language/ui_sprache.hpp"

#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/kern.hpp"
#include "language/ui_intern.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/guard.hpp"
#include "lib/web/request.hpp"
#include "lib/web/url.hpp"

namespace ui_sprache {

namespace {

// Endpoints whose HTML answers are not translated after rendering.
const std::set<std::string, std::less<>> OHNE_NACHUEBERSETZUNG = {"dokument"};

std::optional<std::string> im_woerterbuch(const Woerterbuch& wb, const std::string& k) {
    const std::string* t = wb.finde(k);
    if (!t) return std::nullopt;
    return *t;
}

// Port of a "host:port" text, or -1.
int port_von(std::string_view host) {
    const size_t p = host.rfind(':');
    if (p == std::string_view::npos || p + 1 >= host.size()) return -1;
    int n = 0;
    for (char c : host.substr(p + 1)) {
        if (c < '0' || c > '9' || n > 65535) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The Referer as a local path when it names a host of this machine with the port the
// request came to; else "/". Never a redirect to another site.
std::string zurueck(const web::Request& req) {
    const std::string host = req.header("Host");
    const int port = port_von(host);
    if (port < 0 || !web::is_local_host(host, port)) return "/";
    const std::string ref = req.header("Referer");
    if (ref.size() < 7 || ref.compare(0, 7, "http://") != 0) return "/";
    const std::string_view rest = std::string_view(ref).substr(7);
    const size_t schraeg = rest.find_first_of("/?#");
    if (!web::is_local_host(rest.substr(0, schraeg), port)) return "/";
    if (schraeg == std::string_view::npos) return "/";
    std::string pfad(rest.substr(schraeg));
    if (pfad[0] != '/') pfad = "/" + pfad;
    if (pfad.size() > 1 && (pfad[1] == '/' || pfad[1] == '\\')) return "/";
    // The header reaches us percent-decoded: blanks, line breaks and non-ASCII bytes are
    // encoded again, so the address can only ever be one header value.
    return web::url_quote(pfad, "/?#&=;:@!$'()*+,%");
}

// The request on this thread that rendered a template (the context function runs for each
// render), 0 for none.
thread_local uint64_t gerendert = 0;

// The translating flash, recognisable so that a second installation does not wrap it again.
struct FlashUebersetzt {
    void operator()(std::string_view msg, std::string_view cat) const {
        flash_uebersetzt(msg, cat);
    }
};

// A template expression that prints into a translated place, rewritten so that its value
// passes `ui_wert` in language `l` while rendering.
std::string wert_einbetten(const std::string& code, const std::string& l) {
    size_t a = 2, e = code.size() - 2;
    if (code.size() < 4 || code.compare(e, 2, "}}") != 0) return code;
    if (a < e && code[a] == '-') ++a;
    if (e > a && code[e - 1] == '-') --e;
    if (text::strip(std::string_view(code).substr(a, e - a)).empty()) return code;
    return code.substr(0, a) + " (" + code.substr(a, e - a) + ")|ui_wert('" + l + "') " +
           code.substr(e);
}

}  // namespace

std::string aktuell() {
    // asked several times per page: read once per change of the database
    static kern::JeDatenstand<std::string> gelesen;
    try {
        return *gelesen.holen([] {
            const auto r = kern::q1("SELECT value FROM settings WHERE key='ui_sprache'");
            if (!r) return std::string("de");
            const sql::Value& v = (*r)[size_t{0}];
            if (v.is_null()) return std::string("de");
            const std::string l = v.str();
            return ist_sprache(l) ? l : std::string("de");
        });
    } catch (...) {
        return "de";
    }
}

Lader::Lader(std::shared_ptr<jinja::Loader> i) : inner(std::move(i)) {
    if (!inner) throw std::invalid_argument("Lader ohne Vorlagen-Lader");
}

jinja::Source Lader::get_source(const jinja::Environment& env, const std::string& name) const {
    jinja::Source s = inner->get_source(env, name);
    const std::string l = aktuell();
    if (l != "de") {
        const Woerterbuch& wb = woerterbuch(l);
        s.text = bearbeiten(
            s.text, [&wb](const std::string& k) { return im_woerterbuch(wb, k); }, true,
            [&l](const std::string& code) { return wert_einbetten(code, l); });
    }
    // the portal name goes into the translated page text
    const kern::PortalNameAnzeige& portal = kern::A.portal_name_anzeigen;
    const bool html = name.size() >= 5 && name.compare(name.size() - 5, 5, ".html") == 0;
    std::optional<std::string> portal_name;
    if (html && portal.name && portal.ersetzen) {
        portal_name = portal.name();
        if (portal_name) s.text = portal.ersetzen(s.text, *portal_name, true);
    }
    s.uptodate = [l, html, portal_name, innen = std::move(s.uptodate)] {
        if (aktuell() != l) return false;
        const kern::PortalNameAnzeige& p = kern::A.portal_name_anzeigen;
        if (html && p.name && p.name() != portal_name) return false;
        return innen ? innen() : true;
    };
    return s;
}

std::vector<std::string> Lader::list_templates() const {
    return inner->list_templates();
}

namespace {

// Printed values per language and their translation (nullopt: the value stays). A page
// prints the same values again and again; bounded, so values that never come again cannot
// pile up.
struct WertSpeicher {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Tabelle =
        std::unordered_map<std::string, std::optional<std::string>, Hash, std::equal_to<>>;
    std::shared_mutex sperre;
    uint64_t stand = 0;
    std::map<std::string, Tabelle, std::less<>> je_sprache;
};
WertSpeicher wert_speicher;
constexpr size_t WERTE_HOECHSTENS = 50000;

std::optional<std::string> wert_uebersetzen(const std::string& s, const std::string& l) {
    const uint64_t stand = intern::stand();
    {
        std::shared_lock lock(wert_speicher.sperre);
        if (wert_speicher.stand == stand)
            if (const auto sp = wert_speicher.je_sprache.find(l);
                sp != wert_speicher.je_sprache.end())
                if (const auto it = sp->second.find(s); it != sp->second.end()) return it->second;
    }
    const Woerterbuch& wb = woerterbuch(l);
    std::string neu = text_stueckweise(s, [&](const std::string& k) -> std::optional<std::string> {
        std::string t = intern::hinweis_mit(wb, k, l);
        if (t == k) return std::nullopt;  // the value keeps its own white space
        return t;
    });
    std::optional<std::string> ergebnis;
    if (neu != s) ergebnis = std::move(neu);
    std::unique_lock lock(wert_speicher.sperre);
    if (wert_speicher.stand != stand) {
        wert_speicher.je_sprache.clear();
        wert_speicher.stand = stand;
    }
    auto& tabelle = wert_speicher.je_sprache[l];
    if (tabelle.size() >= WERTE_HOECHSTENS) tabelle.clear();
    tabelle.emplace(s, ergebnis);
    return ergebnis;
}

}  // namespace

jinja::Value ui_wert(const jinja::Value& v, const jinja::Args& args) {
    if (!v.is_data() || !v.json().is_string() || args.pos.empty() || !args.pos[0].is_string())
        return v;
    const std::string& s = v.json().get_ref<const std::string&>();
    const std::string& l = args.pos[0].string();
    if (s.empty() || !ist_sprache(l) || l == "de") return v;
    auto neu = wert_uebersetzen(s, l);
    if (!neu) return v;
    return std::move(*neu);
}

web::Response nachuebersetzen(web::Request& req, web::Response resp) {
    const std::string l = aktuell();
    if (l == "de" || resp.passthrough || resp.mimetype().rfind("text/html", 0) != 0) return resp;
    // a page rendered from a template was translated when the template was loaded, its
    // printed values while rendering
    if (gerendert != 0 && gerendert == web::current_request_number()) return resp;
    if (OHNE_NACHUEBERSETZUNG.count(req.endpoint)) return resp;
    // a body that is no UTF-8 text is not rewritten
    if (!text::is_valid_utf8(resp.body)) return resp;
    try {
        const Woerterbuch& wb = woerterbuch(l);
        resp.body = bearbeiten(resp.body, [&](const std::string& k) -> std::optional<std::string> {
            return intern::hinweis_mit(wb, k, l);
        });
    } catch (...) {
        // the answer stays as rendered
    }
    return resp;
}

jinja::Context ui_kontext() {
    gerendert = web::current_request_number();
    return jinja::Context{{"UI_SPRACHE", aktuell()}};
}

web::Response ui_sprache(web::Request& req) {
    const std::string l = req.view_str("l");
    if (ist_sprache(l))
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache',?)", {l});
    return web::redirect(zurueck(req));
}

std::string html_in_sprache(std::string html) {
    const std::string l = aktuell();
    if (l == "de") return html;
    const Woerterbuch& wb = woerterbuch(l);
    return bearbeiten(html, [&](const std::string& k) -> std::optional<std::string> {
        return intern::hinweis_mit(wb, k, l);
    });
}

void flash_uebersetzt(std::string_view msg, std::string_view cat) {
    const std::string l = aktuell();
    std::string text = l != "de" ? hinweis(msg, l) : std::string(msg);
    const kern::PortalNameAnzeige& portal = kern::A.portal_name_anzeigen;
    if (portal.name && portal.ersetzen)
        if (const auto name = portal.name()) text = portal.ersetzen(text, *name, false);
    web::flash(text, cat);
}

void einrichten(kern::Kern& A) {
    jinja::Environment& env = A.app.jinja();
    env.set_loader(std::make_shared<Lader>(env.loader()));
    env.set_auto_reload(true);
    env.clear_cache();
    A.app.after_request("nachuebersetzen", nachuebersetzen);
    A.app.add_context_processor(ui_kontext);
    A.app.add_filter("ui_wert", ui_wert);
    A.app.add_rule("/ui-sprache/<l>", "ui_sprache", {"GET"}, ui_sprache);
    // Only a flash that is still the framework's own is replaced; the framework's flash
    // itself stays as it is.
    if (!A.flash.target<FlashUebersetzt>()) A.flash = FlashUebersetzt{};
    A.flash_uebersetzt = FlashUebersetzt{};
}

}  // namespace ui_sprache
