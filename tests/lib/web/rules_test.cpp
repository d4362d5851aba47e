/*
 * Checks the URL rules in both directions: from path and method to an endpoint with its arguments,
 * and from an endpoint with values back to an address. Both directions use one shared map whose
 * rules overlap on purpose, so the tests show which rule wins and when the method decides. A last
 * test feeds faulty patterns to a separate map and expects each to be refused with a message that
 * quotes it.
 */
#include <gtest/gtest.h>

#include "lib/web/rules.hpp"

namespace {

// Rules laid out like the program's trickiest neighbours: fixed text beside variables,
// mixed segments, several rules per endpoint, POST-only rules.
web::RuleMap& beispiel() {
    // The map is filled on the first call and then shared by the tests, so a rule added here takes
    // part in all the lookups below and can change which rule wins.
    static web::RuleMap m;
    static bool fertig = false;
    if (!fertig) {
        m.add("/", "index");
        m.add("/gast/neu", "gast", {"GET", "POST"});
        m.add("/gast/<int:gid>", "gast", {"GET", "POST"});
        m.add("/buchung/<int:bid>/uebersicht.pdf", "buchung_pdf");
        m.add("/buchung/<int:bid>/<art>.pdf", "dokument_als_pdf", {"GET", "POST"});
        m.add("/buchung/<int:bid>/dokument/<art>", "dokument_erstellen", {"POST"});
        m.add("/buchung/<int:bid>/<art>/mail", "dokument_mail_aus_buchung", {"GET", "POST"});
        m.add("/buchung/<int:bid>/nachricht/<vorlage>", "nachricht");
        m.add("/wasserzeichen/<int:hid>.jpg", "wasserzeichen_bild");
        m.add("/sync", "sync", {"POST"});
        m.add("/static/<path:filename>", "static");
        fertig = true;
    }
    return m;
}

// endpunkt and argumente are compared only for Found; rows with another status leave them empty.
struct Fall {
    const char* methode;
    const char* pfad;
    web::MatchResult::Status status;
    const char* endpunkt;
    const char* argumente;  // "name=wert;..."
};

// Writes the arguments in their stored order, numbers from the parsed value: "/gast/007" gives
// "gid=7;", which shows that the text was converted.
std::string args_text(const web::ViewArgs& a) {
    std::string s;
    for (const auto& v : a)
        s += v.name + "=" + (v.is_int ? std::to_string(v.number) : v.text) + ";";
    return s;
}

TEST(Regeln, Zuordnung) {
    using S = web::MatchResult;
    // Where several rules fit a path, fixed text beats a variable, but only among rules that allow
    // the method. GET on uebersicht.pdf goes to buchung_pdf, while POST falls through to
    // dokument_als_pdf with art=uebersicht. A number too large for an integer is no match, and
    // neither is an empty variable, as in "/buchung/5/.pdf".
    const Fall faelle[] = {
        {"GET", "/", S::Found, "index", ""},
        {"GET", "/gast/neu", S::Found, "gast", ""},
        {"GET", "/gast/0", S::Found, "gast", "gid=0;"},
        {"GET", "/gast/007", S::Found, "gast", "gid=7;"},
        {"GET", "/gast/x1", S::NotFound, "", ""},
        {"GET", "/gast/99999999999999999999999", S::NotFound, "", ""},
        {"GET", "/buchung/5/uebersicht.pdf", S::Found, "buchung_pdf", "bid=5;"},
        {"POST", "/buchung/5/uebersicht.pdf", S::Found, "dokument_als_pdf",
         "bid=5;art=uebersicht;"},
        {"GET", "/buchung/5/rechnung.pdf", S::Found, "dokument_als_pdf", "bid=5;art=rechnung;"},
        {"GET", "/buchung/5/a.b.pdf", S::Found, "dokument_als_pdf", "bid=5;art=a.b;"},
        {"GET", "/buchung/5/.pdf", S::NotFound, "", ""},
        {"POST", "/buchung/5/dokument/mail", S::Found, "dokument_erstellen", "bid=5;art=mail;"},
        {"GET", "/buchung/5/dokument/mail", S::Found, "dokument_mail_aus_buchung",
         "bid=5;art=dokument;"},
        {"GET", "/buchung/5/dokument/rechnung", S::MethodNotAllowed, "", ""},
        {"GET", "/buchung/5/nachricht/mail", S::Found, "nachricht", "bid=5;vorlage=mail;"},
        {"HEAD", "/buchung/5/nachricht/mail", S::Found, "nachricht", "bid=5;vorlage=mail;"},
        {"GET", "/wasserzeichen/3.jpg", S::Found, "wasserzeichen_bild", "hid=3;"},
        {"GET", "/wasserzeichen/abc.jpg", S::NotFound, "", ""},
        {"GET", "/sync", S::MethodNotAllowed, "", ""},
        {"POST", "/sync", S::Found, "sync", ""},
        {"GET", "/sync/", S::NotFound, "", ""},
        {"GET", "/static/css/haupt.css", S::Found, "static", "filename=css/haupt.css;"},
        {"GET", "/static/", S::NotFound, "", ""},
        {"GET", "/gibtsnicht", S::NotFound, "", ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.methode) + " " + f.pfad);
        const auto m = beispiel().match(f.pfad, f.methode);
        EXPECT_EQ(m.status, f.status);
        // A rule and its arguments belong to a found match only, so m.rule is left alone for the
        // rows that expect another status.
        if (f.status == S::Found) {
            EXPECT_EQ(m.rule->endpoint, f.endpunkt);
            EXPECT_EQ(args_text(m.args), f.argumente);
        }
    }
    const auto m = beispiel().match("/sync", "GET");
    // The methods of the rule that fitted the path are reported, which is what a 405 answer needs
    // for its Allow header.
    EXPECT_EQ(m.allowed, std::vector<std::string>{"POST"});
}

TEST(Regeln, AdressenBauen) {
    struct Bau {
        const char* endpunkt;
        web::Pairs werte;
        const char* erwartet;
    };
    // The values pick the rule: gid=5 fills "/gast/<int:gid>", but gid=x is no integer, so
    // "/gast/neu" is taken and the left-over value moves into the query. Repeated keys stay in
    // order, and _anchor becomes the fragment. A slash is escaped as %2F in an ordinary variable
    // but kept in a path variable.
    const Bau faelle[] = {
        {"gast", {{"gid", "5"}}, "/gast/5"},
        {"gast", {}, "/gast/neu"},
        {"gast", {{"gid", "x"}}, "/gast/neu?gid=x"},
        {"gast", {{"gid", "5"}, {"tab", "a b"}, {"tab", "ä&"}}, "/gast/5?tab=a+b&tab=%C3%A4%26"},
        {"dokument_als_pdf", {{"bid", "1"}, {"art", "rech/nung"}}, "/buchung/1/rech%2Fnung.pdf"},
        {"nachricht",
         {{"bid", "2"}, {"vorlage", "gruss"}, {"_anchor", "oben"}},
         "/buchung/2/nachricht/gruss#oben"},
        {"static", {{"filename", "css/haupt.css"}}, "/static/css/haupt.css"},
        {"index", {}, "/"},
    };
    for (const Bau& b : faelle) {
        EXPECT_EQ(beispiel().build(b.endpunkt, b.werte), b.erwartet) << b.endpunkt;
    }
    EXPECT_THROW(beispiel().build("gibtsnicht", {}), web::BuildError);
    // With vorlage missing no rule of this endpoint can be filled, so building throws instead of
    // returning an address with a gap.
    EXPECT_THROW(beispiel().build("nachricht", {{"bid", "2"}}), web::BuildError);
    try {
        beispiel().build("buchung_pdf", {{"bid", "x7"}});
        // Reached only if build() returned, so a missing exception fails the test as well.
        ADD_FAILURE() << "kein Fehler";
    } catch (const web::BuildError& e) {
        EXPECT_NE(std::string(e.what()).find("bid=x7"), std::string::npos) << e.what();
    }
}

TEST(Regeln, FehlerhafteMuster) {
    // A map of its own keeps these attempts away from the shared rules.
    web::RuleMap m;
    // The faults in order: no leading slash, an unclosed variable, a missing name, an unknown
    // converter, two variables without text between them, a path variable before the end, and a
    // name used twice.
    for (const char* muster : {"ohne/schraegstrich", "/a/<x", "/a/<int:>", "/a/<foo:x>",
                               "/a/<x><y>", "/<path:p>/a", "/<x>/<x>"}) {
        try {
            m.add(muster, "e");
            ADD_FAILURE() << muster;
        } catch (const std::invalid_argument& e) {
            // the message names the rule, whichever check refused it
            EXPECT_NE(std::string(e.what()).find(std::string("'") + muster + "'"),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
