#include "language/ui_sprache.hpp"

#include <stdexcept>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "language/ui_intern.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/guard.hpp"
#include "lib/web/request.hpp"
#include "lib/web/url.hpp"

namespace ui_sprache {

namespace {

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

// The translating flash, recognisable so that a second installation does not wrap it again.
struct FlashUebersetzt {
    void operator()(std::string_view msg, std::string_view cat) const {
        flash_uebersetzt(msg, cat);
    }
};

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
            s.text, [&wb](const std::string& k) { return im_woerterbuch(wb, k); }, true);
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

web::Response _nachuebersetzen(web::Request& req, web::Response resp) {
    const std::string l = aktuell();
    if (l == "de" || resp.passthrough || resp.mimetype().rfind("text/html", 0) != 0) return resp;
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

jinja::Context _ui() {
    return jinja::Context{{"UI_SPRACHE", aktuell()}};
}

web::Response ui_sprache(web::Request& req) {
    const std::string l = req.view_str("l");
    if (ist_sprache(l))
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache',?)", {l});
    return web::redirect(zurueck(req));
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
    A.app.after_request("_nachuebersetzen", _nachuebersetzen);
    A.app.add_context_processor(_ui);
    A.app.add_rule("/ui-sprache/<l>", "ui_sprache", {"GET"}, ui_sprache);
    // Only a flash that is still the framework's own is replaced; the framework's flash
    // itself stays as it is.
    if (!A.flash.target<FlashUebersetzt>()) A.flash = FlashUebersetzt{};
    A.flash_uebersetzt = FlashUebersetzt{};
}

}  // namespace ui_sprache
