// The settings form saved through HTTP: keys, flags, credentials, houses, terms PDFs, the
// order of the messages and the reactions to a changed calendar folder or tunnel setting.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>

#include "calendar_feeds/oeffentlich.hpp"
#include "calendar_feeds/tunnel.hpp"
#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "launcher/datenort.hpp"
#include "lib/platform/process.hpp"
#include "lib/platform/secret.hpp"
#include "mail/gast_mail.hpp"
#include "mail/versand.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/hilfe/port.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/setup/umgebung.hpp"

using namespace einrichtung_test;
namespace fs = std::filesystem;

namespace {

// Joins the given columns of one house with "|". NULL is written as "null", which keeps it apart
// from an empty string. The column list is pasted into the SQL, so pass literals only, and the
// house must exist because the row is dereferenced unchecked.
std::string haus_spalten(int64_t h, const std::string& spalten) {
    const auto r = kern::q1("SELECT " + spalten + " FROM houses WHERE id=?", {h});
    std::string out;
    for (size_t i = 0; i < r->size(); ++i)
        out += (i ? "|" : "") + ((*r)[i].is_null() ? std::string("null") : (*r)[i].str());
    return out;
}

// Reads the stored setting and turns it back into plain text, with the folder of the program's
// configuration file as the place of the key.
std::string klartext(const std::string& k) {
    return platform::reveal_secret(wert(k), datenort::konfig().parent_path());
}

// The fake tunnel agent as the tunnel module's program; nothing of it outlives the test.
struct Agent {
    // Besides the program and its call log, the path of this folder has a use of its own: the
    // destructor finds leftover agent processes by it.
    testhilfe::TempOrdner ordner;
    Agent() {
        fs::copy_file(fs::path(testhilfe::quelle()) / "tests/fixtures/tunnel/ngrok",
                      ordner.pfad / "ngrok");
        tunnel::BASE = ordner.pfad;
        // A free port instead of the usual 4040 keeps the test apart from an agent that may
        // already be running on the machine.
        tunnel::API_PORT = testhilfe::freier_port();
        ::setenv("NGROK_SZENARIO", "url", 1);
        ::setenv("FAKE_TOKEN", "tok_richtig", 1);
    }
    // The order matters: stop() has to run while BASE and API_PORT still point to the fake agent.
    // The folder is deleted only after this body, when the member is destroyed.
    ~Agent() {
        tunnel::stop();
        tunnel::BASE.clear();
        tunnel::API_PORT = 4040;
        ::unsetenv("NGROK_SZENARIO");
        ::unsetenv("FAKE_TOKEN");
        // Catches agents that stop() did not end. Their command line contains the unique temporary
        // folder, so no other process is hit.
        for (const pid_t p : platform::pids_with_cmdline_containing(ordner.pfad.string()))
            platform::send_signal(p, SIGKILL);
    }
    // The fake agent logs one line per start, so the line count tells whether a save started it
    // again. Before the first start there is no file, getline fails at once and the result is 0.
    size_t aufrufe() const {
        std::ifstream in(ordner.pfad / "aufrufe.jsonl");
        size_t n = 0;
        for (std::string z; std::getline(in, z);) ++n;
        return n;
    }
};

}  // namespace

// A browser sends nothing for an unticked box. The marker field therefore tells "unticked" (marker
// without flag, stored as "") from "not part of this form" (neither of them, value kept).
TEST(Speichern, SchluesselUndHaken) {
    leeren();
    Sitzung s;
    struct Fall {
        std::string flag, marker;
    };
    // For the tax and the tunnel flag an ordinary input serves as the marker, for the others a
    // field of its own. Its value does not matter here, only that it is posted.
    for (const Fall& f :
         {Fall{"steuer_auf_zusatzpersonen", "steuer_prozent"}, Fall{"kaution_auto", "kaution_feld"},
          Fall{"backup_aktiv", "backup_feld"}, Fall{"mail_aktiv", "mail_aktiv_feld"},
          Fall{"tunnel_aktiv", "ngrok_domain"}}) {
        SCOPED_TRACE(f.flag);
        // Starting from "1" makes the clearing visible; an empty start would pass even if nothing
        // were written.
        setzen(f.flag, "1");
        s.senden(Formular().feld(f.marker, "x"));
        EXPECT_EQ(wert(f.flag), "");
        s.senden(Formular().feld(f.marker, "x").feld(f.flag, "on"));
        EXPECT_EQ(wert(f.flag), "1");
        // without its section the flag stays
        s.senden(Formular());
        EXPECT_EQ(wert(f.flag), "1");
    }
    // These three belong to the program itself. They get values first so that an overwrite by the
    // form below would show.
    setzen("ical_token", "abc");
    setzen("einrichtung_fertig", "2025-01-01");
    setzen("mail_letzter_versand", "2025-06-01");
    // Mixes fields the form may write with ones it must ignore. Posting an empty value is allowed
    // for angebot_gueltig_tage but must not clear the protected ones.
    s.senden(Formular()
                 .feld("zahlungsziel_tage", " 21 ")
                 .feld("fusszeile", "  Zeile 1\r\nZeile 2 ")
                 .feld("angebot_gueltig_tage", "")
                 .feld("ical_token", "neu")
                 .feld("einrichtung_fertig", "")
                 .feld("mail_letzter_versand", "")
                 .feld("housekeeping_email", "x@example.org"));
    EXPECT_EQ(wert("zahlungsziel_tage"), "21");
    // Trimming only touches the ends; the line break inside the text is kept as the browser sent
    // it.
    EXPECT_EQ(wert("fusszeile"), "Zeile 1\r\nZeile 2");
    EXPECT_EQ(wert("angebot_gueltig_tage"), "");
    EXPECT_EQ(wert("ical_token"), "abc");
    EXPECT_EQ(wert("einrichtung_fertig"), "2025-01-01");
    EXPECT_EQ(wert("mail_letzter_versand"), "2025-06-01");
    // A key the form does not accept is not created either.
    EXPECT_EQ(wert("housekeeping_email"), "");
}

TEST(Speichern, ZugangsdatenGeschuetztUndNieAufDerSeite) {
    leeren();
    Sitzung s;
    // The token is posted as the whole command line that users copy from ngrok, and only the token
    // itself may be stored. The password loses its outer spaces.
    s.senden(Formular()
                 .feld("smtp_passwort", " Geheim-1 ")
                 .feld("gast_passwort", "Gast-2")
                 .feld("ngrok_token", " ngrok config add-authtoken 2tok_XYZ ")
                 .feld("ngrok_domain", ""));
    // rfind with position 0 finds the prefix only at the very start, so 0 means "begins with
    // enc1:".
    EXPECT_EQ(wert("smtp_passwort").rfind("enc1:", 0), 0u);
    EXPECT_EQ(klartext("smtp_passwort"), "Geheim-1");
    EXPECT_EQ(klartext("gast_passwort"), "Gast-2");
    EXPECT_EQ(kalender_feeds::ngrok_token_lesen(), "2tok_XYZ");
    // The stored texts are kept for the second save, where an identical text shows that the value
    // was not protected anew.
    const std::string smtp = wert("smtp_passwort"), gast = wert("gast_passwort"),
                      token = wert("ngrok_token");
    for (const std::string& v : {smtp, gast, token}) EXPECT_EQ(v.rfind("enc1:", 0), 0u) << v;
    // the key in the test's own profile folder
    EXPECT_TRUE(fs::exists(umgebung().daten / "profil" / "Merinta" / "secret.key"));
    // what the program reads: the reminder and guest accounts, the tunnel
    const kern::Einstellungen e = kern::get_settings();
    EXPECT_EQ(versand::smtp_konto(e).password, "Geheim-1");
    EXPECT_EQ(gast_mail::konfig(e).passwort, "Gast-2");

    // empty fields keep them; the same value again is not written anew
    s.senden(Formular()
                 .feld("smtp_passwort", "  ")
                 .feld("gast_passwort", "Gast-2")
                 .feld("ngrok_token", "'token: 2tok_XYZ'")
                 .feld("ngrok_domain", ""));
    // The posted values are compared in their cleaned, plain form: "'token: 2tok_XYZ'" shrinks to
    // 2tok_XYZ and so counts as unchanged.
    EXPECT_EQ(wert("smtp_passwort"), smtp);
    EXPECT_EQ(wert("gast_passwort"), gast);
    EXPECT_EQ(wert("ngrok_token"), token);
    s.senden(Formular().feld("gast_passwort", "Gast-3"));
    EXPECT_EQ(klartext("gast_passwort"), "Gast-3");

    const std::string seite = s.b.get("/einstellungen").body;
    // The prefix is in the list as well, because the protected form must not reach the page any
    // more than the plain one.
    for (const char* geheim : {"Geheim-1", "Gast-3", "2tok_XYZ", "enc1:"})
        EXPECT_EQ(seite.find(geheim), std::string::npos) << geheim;
    // The password field is there but empty. That is why an empty field on saving has to mean
    // "keep": otherwise each save of the page would wipe the password.
    EXPECT_NE(seite.find("name=\"smtp_passwort\" value=\"\""), std::string::npos);
}

// A stored value without the "enc1:" prefix is taken as plain text, so settings with unprotected
// credentials keep working. Only a changed value is stored in the protected form.
TEST(Speichern, AlteUngeschuetzteZugangsdatenGeltenWeiter) {
    leeren();
    setzen("smtp_passwort", "alt-smtp");
    setzen("gast_passwort", "alt-gast");
    setzen("ngrok_token", "tok_alt");
    const kern::Einstellungen e = kern::get_settings();
    EXPECT_EQ(versand::smtp_konto(e).password, "alt-smtp");
    EXPECT_EQ(gast_mail::konfig(e).passwort, "alt-gast");
    EXPECT_EQ(kalender_feeds::ngrok_token_lesen(), "tok_alt");
    Sitzung s;
    // posted again unchanged: nothing rewritten, so no tunnel action either
    s.senden(Formular()
                 .feld("smtp_passwort", "alt-smtp")
                 .feld("ngrok_token", "tok_alt")
                 .feld("ngrok_domain", ""));
    EXPECT_EQ(wert("smtp_passwort"), "alt-smtp");
    EXPECT_EQ(wert("ngrok_token"), "tok_alt");
    // a new one is stored protected
    s.senden(Formular().feld("ngrok_token", "tok_neu").feld("ngrok_domain", ""));
    EXPECT_EQ(wert("ngrok_token").rfind("enc1:", 0), 0u);
    EXPECT_EQ(kalender_feeds::ngrok_token_lesen(), "tok_neu");
    // This field was in neither form, so it stays as it was; saving one credential does not
    // convert the others.
    EXPECT_EQ(wert("gast_passwort"), "alt-gast");
}

TEST(Speichern, Haeuser) {
    leeren();
    const int64_t a = haus("A");
    const int64_t b = haus("B");
    const int64_t c = haus("Unberührt");
    // Values that differ from those of a new house, so that an unwanted write to this third house
    // would show.
    kern::ex("UPDATE houses SET preis_nacht=80, farbe='#123456', strom_einkauf=0.3 WHERE id=?",
             {c});
    Sitzung s;
    const std::string pa = "h" + std::to_string(a) + "_", pb = "h" + std::to_string(b) + "_";
    // A blank name falls back to "Haus" and the id. Sale prices that are empty or unreadable
    // become 0, while an empty purchase price becomes NULL, that is, unknown rather than free.
    // Numbers may have a decimal comma and outer spaces.
    s.senden(Formular()
                 .feld(pa + "name", "  ")
                 .feld(pa + "preis_nacht", "95,50")
                 .feld(pa + "endreinigung", "abc")
                 .feld(pa + "kurtaxe", "")
                 .feld(pa + "strom_preis", " 0,35 ")
                 .feld(pa + "ical_import_url", " https://x.example/feed.ics ")
                 .feld(pa + "adresse", " Deich 1 ")
                 .feld(pa + "strom_einkauf", "")
                 .feld(pa + "wasser_einkauf", "2,5")
                 .feld(pa + "farbe", "#1F2A2E")
                 .feld(pb + "name", "Haus B")
                 .feld(pb + "farbe", "1f2a2e"));
    EXPECT_EQ(haus_spalten(a,
                           "name, preis_nacht, endreinigung, kurtaxe, strom_preis, "
                           "ical_import_url, adresse, strom_einkauf, wasser_einkauf, farbe"),
              "Haus " + std::to_string(a) +
                  "|95.5|0|0|0.35|https://x.example/feed.ics|Deich 1|null|2.5|#1F2A2E");
    // The colour was posted without its "#" and is refused, so the column stays empty.
    EXPECT_EQ(haus_spalten(b, "name, adresse, farbe"), "Haus B||");
    // a house the form does not carry keeps its values
    EXPECT_EQ(haus_spalten(c, "name, preis_nacht, farbe, strom_einkauf"),
              "Unberührt|80|#123456|0.3");

    // Too short, empty, with a digit that is not hexadecimal, and too long: a colour needs "#" and
    // exactly six hex digits. Anything else leaves the earlier colour in place without touching
    // the rest of the save.
    for (const char* falsch : {"#abc", "", "#12345g", "#1234567"}) {
        s.senden(Formular().feld(pa + "name", "A").feld(pa + "farbe", falsch));
        EXPECT_EQ(haus_spalten(a, "farbe"), "#1F2A2E") << falsch;
    }
}

// langzeit_preis is the price per night worked out from kind and value. A month counts as 30
// nights, so 900 gives 30. A discount of 10 percent on 100 gives 90. For "tag" the value is the
// price itself.
TEST(Speichern, Langzeitpreis) {
    leeren();
    const int64_t h = haus("A");
    const std::string p = "h" + std::to_string(h) + "_";
    Sitzung s;
    // A discount of 150 percent would give a price below zero, so the price becomes NULL while the
    // typed value is kept. An unknown or empty kind is stored as "tag". An empty value leaves both
    // value and price NULL.
    const struct {
        std::string art, wert, preis;
        std::string erwartet;
    } faelle[] = {
        {"monat", "900", "100", "monat|900|30"},      {"rabatt", "10", "100", "rabatt|10|90"},
        {"rabatt", "150", "100", "rabatt|150|null"},  {"woche", "70", "100", "tag|70|70"},
        {"", "1.200,50", "100", "tag|1200.5|1200.5"}, {"tag", "", "100", "tag|null|null"},
    };
    for (const auto& f : faelle) {
        s.senden(Formular()
                     .feld(p + "name", "A")
                     .feld(p + "preis_nacht", f.preis)
                     .feld(p + "langzeit_art", f.art)
                     .feld(p + "langzeit_wert", f.wert));
        EXPECT_EQ(haus_spalten(h, "langzeit_art, langzeit_wert, langzeit_preis"), f.erwartet)
            << f.art << " " << f.wert;
    }
    // When the form has langzeit_preis but neither kind nor value, the price is taken over
    // directly.
    s.senden(Formular().feld(p + "name", "A").feld(p + "langzeit_preis", "65"));
    EXPECT_EQ(haus_spalten(h, "langzeit_art, langzeit_wert, langzeit_preis"), "tag|null|65");
}

TEST(Speichern, AgbUndMeldungsfolge) {
    leeren();
    const fs::path agb = kern::DATEN_DIR / "agb";
    // The folder starts with nothing but an old German PDF, so a refused upload can be told from
    // one that replaced it.
    fs::remove_all(agb);
    fs::create_directories(agb);
    { std::ofstream(agb / "AGB_de.pdf") << "%PDF-alt"; }
    const int64_t h = haus("Haus am See");
    const std::string p = "h" + std::to_string(h) + "_";
    Sitzung s;
    // One form with several problems at once: an impossible month, a Word file in place of a PDF
    // and an upload field left empty. The good parts must still be saved, and the messages must
    // come in a fixed order, the success line last.
    s.senden(Formular()
                 .feld(p + "name", "Haus am See")
                 .feld(p + "saison_feld", "1")
                 .feld(p + "s_name", "Kaputt")
                 .feld(p + "s_von", "1.13.")
                 .feld(p + "s_bis", "1.1.")
                 .feld(p + "s_preis", "1")
                 .datei("agb_de", "agb.docx", "PK\x03\x04 kein pdf")
                 .datei("agb_nl", "agb.pdf", "%PDF-1.4 nl", "application/pdf")
                 .datei("agb_en", "", "")
                 .feld("agb_feld", "1")
                 .feld("agb_bei_rechnung", "1")
                 .feld("agb_bei_angebot", "1"));
    EXPECT_EQ(s.meldungen(),
              "err: Saisonpreise von „Haus am See“ nicht geändert – nicht lesbar (Datum bitte als "
              "TT.MM., Preis als Zahl): Kaputt\n"
              "err: AGB (Deutsch): bitte eine PDF-Datei auswählen.\n"
              "ok: Einstellungen gespeichert.\n");
    EXPECT_EQ(testhilfe::lesen(agb / "AGB_de.pdf"), "%PDF-alt");
    EXPECT_EQ(testhilfe::lesen(agb / "AGB_nl.pdf"), "%PDF-1.4 nl");
    // An upload field without a file is what a browser sends when nothing was chosen, so it
    // creates no file and causes no message.
    EXPECT_FALSE(fs::exists(agb / "AGB_en.pdf"));
    // The form posts the invoice tick first, yet the stored list has the offer first: its order
    // does not depend on that of the fields.
    EXPECT_EQ(wert("agb_anhaengen"), "angebot,rechnung");

    // the folder appears with the first file
    fs::remove_all(agb);
    s.senden(Formular().datei("agb_en", "x.pdf", "%PDF en").feld("agb_feld", "1"));
    EXPECT_EQ(testhilfe::lesen(agb / "AGB_en.pdf"), "%PDF en");
    // The marker agb_feld without either tick clears the list.
    EXPECT_EQ(wert("agb_anhaengen"), "");
    // Without the marker the value stays, even one like this that the forms above did not produce.
    setzen("agb_anhaengen", "gesamt");
    s.senden(Formular());
    EXPECT_EQ(wert("agb_anhaengen"), "gesamt");
}

TEST(Speichern, BildEntfernen) {
    leeren();
    const int64_t h = haus("A");
    // The picture is found by the house id in its file name. Its content is no real image, as the
    // test only looks at whether the file exists.
    const fs::path bild =
        kern::DATEN_DIR / "wasserzeichen" / ("haus_" + std::to_string(h) + ".jpg");
    fs::create_directories(bild.parent_path());
    { std::ofstream(bild) << "jpg"; }
    Sitzung s;
    const std::string p = "h" + std::to_string(h) + "_";
    s.senden(Formular().feld(p + "name", "A"));
    EXPECT_TRUE(fs::exists(bild));
    s.senden(Formular().feld(p + "name", "A").feld(p + "wz_entfernen", "1"));
    EXPECT_FALSE(fs::exists(bild));
    // Drops the messages of the saves so far, so that the next comparison covers one save only.
    s.meldungen();
    // nothing to remove: no message but the usual one
    s.senden(Formular().feld(p + "name", "A").feld(p + "wz_entfernen", "1"));
    EXPECT_EQ(s.meldungen(), "ok: Einstellungen gespeichert.\n");
}

TEST(Speichern, KalenderordnerGewechselt) {
    leeren();
    // The export writes one file per house, so it needs a house; its name turns into
    // haus_meer.ics.
    haus("Haus Meer");
    // Both settings start out empty, so that the first form below posts the same target and counts
    // as no change.
    setzen("kalender_dienst", "");
    setzen("kalender_ordner", "");
    testhilfe::TempOrdner ziel;
    Sitzung s;
    // the same target again: no calendar message
    s.senden(Formular().feld("kalender_dienst", "").feld("kalender_ordner", ""));
    EXPECT_EQ(s.meldungen(), "ok: Einstellungen gespeichert.\n");

    // "kal" does not exist yet; saving has to create it. The path is posted with outer spaces and
    // quotes, as when pasted from a file manager, and must be stored without them.
    const std::string ordner = (ziel.pfad / "kal").string();
    s.senden(Formular()
                 .feld("kalender_dienst", "ordner")
                 .feld("kalender_ordner", " \"" + ordner + "\" "));
    EXPECT_EQ(wert("kalender_ordner"), ordner);
    EXPECT_EQ(s.meldungen(),
              "ok: Einstellungen gespeichert.\nok: Kalenderdateien liegen jetzt in " + ordner +
                  ". Bitte die Freigabelinks je Haus neu kopieren und beim "
                  "Channelmanager eintragen.\n");
    // The files are written during the save itself, so they are already there when the message
    // asks for the links to be copied again.
    EXPECT_TRUE(fs::exists(fs::path(ordner) / "haus_meer.ics"));

    // a folder below a file cannot be made
    { std::ofstream(ziel.pfad / "datei") << "x"; }
    // "datei" is a regular file, so creating a folder below it fails for any user. Missing write
    // permission would not stop root.
    const std::string weg = (ziel.pfad / "datei" / "kal").string();
    s.senden(Formular().feld("kalender_dienst", "ordner").feld("kalender_ordner", weg));
    // The new path is stored although it cannot be reached. The save counts as done, and the error
    // follows the success message.
    EXPECT_EQ(wert("kalender_ordner"), weg);
    EXPECT_EQ(s.meldungen(), "ok: Einstellungen gespeichert.\nerr: Der Kalender-Ordner " + weg +
                                 " ist nicht erreichbar.\n");
    // The temporary folder vanishes at the end of the test, so the settings must not go on
    // pointing into it.
    setzen("kalender_dienst", "");
    setzen("kalender_ordner", "");
}

TEST(Speichern, TunnelMitDemErsatzAgenten) {
    leeren();
    Agent agent;
    setzen("tunnel_aktiv", "");
    // Token and domain are stored beforehand with the values posted below, so that the first save
    // changes nothing but the switch.
    kalender_feeds::ngrok_token_speichern("tok_richtig");
    setzen("ngrok_domain", "zufall-1234.ngrok-free.app");
    Sitzung s;
    // ngrok_domain is always posted, as it is the marker of the switch: leaving tunnel_aktiv out
    // then means "off". An empty token field keeps the stored token.
    const auto tunnel = [](const std::string& aktiv, const std::string& token = "") {
        Formular f;
        f.feld("ngrok_domain", "zufall-1234.ngrok-free.app").feld("ngrok_token", token);
        if (!aktiv.empty()) f.feld("tunnel_aktiv", aktiv);
        return f;
    };
    // switched on: started, with the agent's message
    s.senden(tunnel("1"));
    EXPECT_EQ(s.meldungen(),
              "ok: Einstellungen gespeichert.\n"
              "ok: Tunnel läuft: https://zufall-1234.ngrok-free.app\n");
    EXPECT_TRUE(tunnel::status().laeuft);
    // The call count tells a start from a tunnel that simply went on running, which the status
    // alone cannot show.
    EXPECT_EQ(agent.aufrufe(), 1u);
    // nothing of the three changed: no action, also with the token posted in quotes
    s.senden(tunnel("1", "\"tok_richtig\""));
    EXPECT_EQ(s.meldungen(), "ok: Einstellungen gespeichert.\n");
    EXPECT_EQ(agent.aufrufe(), 1u);
    // a new token restarts the agent; this one it refuses
    s.senden(tunnel("1", "tok_falsch"));
    const std::string m = s.meldungen();
    // Only the beginning is compared, because the rest of the error text is not fixed here. What
    // counts is that the save succeeds and the tunnel error comes after it.
    EXPECT_EQ(m.rfind("ok: Einstellungen gespeichert.\nerr: ", 0), 0u) << m;
    EXPECT_EQ(agent.aufrufe(), 2u);
    // The right token again, so that a tunnel is running before the test switches it off.
    // Otherwise the last check would prove nothing.
    s.senden(tunnel("1", "tok_richtig"));
    s.meldungen();
    EXPECT_TRUE(tunnel::status().laeuft);
    // switched off: stopped without a message
    s.senden(tunnel(""));
    EXPECT_EQ(s.meldungen(), "ok: Einstellungen gespeichert.\n");
    EXPECT_FALSE(tunnel::status().laeuft);
}
