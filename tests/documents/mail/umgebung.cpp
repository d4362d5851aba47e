/*
 * Runs the application on a test server and supplies the steps shared by the mail and language
 * tests. A test calls neu for a fresh fixture, issues documents through the booking's form, points
 * the guest account at its mail servers with gast_konto and then posts the mail form. The
 * remaining helpers read results back, from the database or from a message the SMTP server
 * received. All tests share the one environment and its database, so their independence rests on
 * calling neu first.
 */
#include "tests/documents/mail/umgebung.hpp"

#include "bookings/einrichten.hpp"
#include "calendar_view/einrichten.hpp"
#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "core/geheimnisse.hpp"
#include "documents/agb.hpp"
#include "documents/einrichten.hpp"
#include "guests/einrichten.hpp"
#include "guests/seiten.hpp"
#include "language/filter.hpp"
#include "language/texte.hpp"
#include "payments/einrichten.hpp"
#include "payments/geburtstage.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace mailtest {

namespace {

testhilfe::WebUmgebungAm* anmelden() {
    auto* u = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
        "dokument_mail",
        kern::Registrierungen{i18n::einrichten_filter,
                              {gaeste::einrichten, buchungen::einrichten, dokumente::einrichten,
                               kalender::einrichten, zahlungen::einrichten}},
        2025, 6, 15);
    // as the program serves: cross-site requests are refused
    u->optionen.guard = true;
    return u;
}

// Initialised before main, so the environment is registered before the tests run. port()
// dereferences this pointer and is therefore meant for use from inside a test.
auto* umgebung = anmelden();

}  // namespace

int port() {
    return umgebung->port();
}

Daten neu(const std::string& sprache, const std::string& email) {
    for (const char* t : {"documents", "teilzahlungen", "positionen", "bookings", "guests",
                          "houses", "settings", "textvorlagen"})
        kern::ex(std::string("DELETE FROM ") + t);
    // SQLite keeps its AUTOINCREMENT counters in this table; emptying it lets the ids start from
    // the beginning again, far below the 999 that tests use as an unknown id.
    kern::ex("DELETE FROM sqlite_sequence");
    auto con = kern::db();
    // The settings table was just emptied, so the defaults are written back before the tax rate is
    // overridden. The commit then completes both before the texts are loaded and the fixture rows
    // inserted.
    kern::einstellungen_vorbelegen(con);
    con.execute("UPDATE settings SET value='0' WHERE key='steuer_prozent'");
    con.commit();
    i18n::texte_laden();
    Daten d;
    d.hid = kern::ex(
        "INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe) VALUES('Haus Düne', 100, "
        "50, 0)");
    d.gid = kern::ex("INSERT INTO guests(name, email, sprache) VALUES('Tom Jansen', ?, ?)",
                     {email, sprache});
    d.bid = aufenthalt(d.hid, d.gid, "2025-07-01", "2025-07-08");
    std::error_code ec;
    // With the error_code overload a failed removal does not throw, and a folder that does not
    // exist is no error at all.
    std::filesystem::remove_all(dokumente::agb_dir(), ec);
    return d;
}

int64_t aufenthalt(int64_t hid, int64_t gid, const std::string& anreise,
                   const std::string& abreise) {
    return testhilfe::buchung_mit(hid, gid, anreise, abreise,
                                  {{"erwachsene", 2},
                                   {"kinder", 0},
                                   {"preis_nacht", 100},
                                   {"endreinigung", 50},
                                   {"kurtaxe", 0},
                                   {"notizen", ""}});
}

int64_t ausstellen(Browser& b, int64_t bid, const std::string& art, const std::string& sprache) {
    const auto r =
        b.post("/buchung/" + std::to_string(bid) + "/dokument/" + art, {{"sprache", sprache}});
    const std::string o = Browser::ort(r);
    EXPECT_EQ(o.rfind("/dokument/", 0), 0u) << o;
    // "/dokument/" has 10 characters, so "/dokument/12" yields 12. The prefix is tested again
    // because EXPECT does not stop the function; any other target gives 0 instead of an exception
    // from stoll.
    return o.rfind("/dokument/", 0) == 0 ? std::stoll(o.substr(10)) : 0;
}

sql::Row dokument(int64_t did) {
    const auto d = kern::q1("SELECT * FROM documents WHERE id=?", {did});
    EXPECT_TRUE(d) << did;
    // ASSERT cannot be used in a function that returns a value, so an unknown id is reported as a
    // failure and an empty row is returned.
    return d ? *d : sql::Row();
}

std::string sprache_von(int64_t did) {
    // The language is stored inside the document's JSON, not in a column of its own. If the key is
    // absent, the result is "<keine>", which matches no language code.
    return json::parse(dokument(did)["daten"].str()).value("sprache", "<keine>");
}

std::string wert(const std::string& sql, const sql::Params& p) {
    const auto r = kern::q1(sql, p);
    // Only the first column of the first row is returned. "<fehlt>" keeps a query without a row
    // apart from a field that is empty.
    return r ? (*r)[0].str() : "<fehlt>";
}

// With imap_port 0 the server name stays empty, which is how tests get a mailing without a filed
// copy; the port then falls back to 993, the standard one for IMAP over TLS.
void gast_konto(int smtp_port, int imap_port) {
    testhilfe::gemeinsame_ca();
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"gast_absender", "gaeste@example.org"},
             {"gast_absender_name", "Ferienhaus Düne"},
             {"gast_benutzer", "gaeste@example.org"},
             {"gast_passwort", geheimnisse::passwort_schuetzen("geheim")},
             {"gast_smtp_server", "127.0.0.1"},
             {"gast_smtp_port", std::to_string(smtp_port)},
             {"gast_imap_server", imap_port ? "127.0.0.1" : ""},
             {"gast_imap_port", std::to_string(imap_port ? imap_port : 993)}})
        kern::einstellung_setzen(k, v);
}

json anmeldung() {
    return {{"user", "gaeste@example.org"}, {"password", "geheim"}};
}

Post mailen(Browser& b, int64_t did, const httplib::Params& felder) {
    Post p{b.post("/dokument/" + std::to_string(did) + "/mail", felder), ""};
    // After a success the message appears on the page the redirect leads to, so that page is
    // fetched; after a refusal it is already in the answer.
    p.meldungen = testhilfe::meldungen(p.antwort.status == 302 ? b.get(Browser::ort(p.antwort)).body
                                                               : p.antwort.body);
    return p;
}

// Python parses the raw message, which arrives as base64 in "data". Absent headers become empty
// strings, so an empty bcc means that the mail has no such header.
Gelesen lesen(const json& nachricht) {
    const std::string aus = testhilfe::python_mit(R"(
import base64, email, email.policy, json, sys
m = email.message_from_bytes(base64.b64decode(sys.stdin.read()), policy=email.policy.default)
teile = list(m.iter_attachments())
print(json.dumps({"betreff": str(m["Subject"]), "an": str(m["To"] or ""), "cc": str(m["Cc"] or ""),
                  "bcc": str(m["Bcc"] or ""), "text": m.get_body(("plain",)).get_content(),
                  "anhaenge": [p.get_filename() for p in teile],
                  "pdf": base64.b64encode(teile[0].get_payload(decode=True)).decode() if teile else ""}))
)",
                                                  nachricht["data"].get<std::string>());
    const auto j = json::parse(aus);
    // Filled by position, so the order has to match the fields of Gelesen.
    Gelesen g{j["betreff"], j["an"], j["cc"], j["bcc"], j["text"], j["anhaenge"], ""};
    // PDF bytes are not valid JSON text, so the first script passes them on as base64 and a second
    // run writes them out raw. Without an attachment the result is empty.
    g.erstes_pdf = testhilfe::python_mit(
        "import base64,sys; sys.stdout.buffer.write(base64.b64decode(sys.stdin.read()))",
        j["pdf"].get<std::string>());
    return g;
}

}  // namespace mailtest
