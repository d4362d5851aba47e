#pragma once
// The real composition served on loopback for the settings side, with a per-user folder
// of its own (the key of the stored passwords), and a browser that posts the settings form.
#include <httplib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/hilfe/webserver.hpp"

namespace einrichtung_test {

testhilfe::WebUmgebung& umgebung();

// A stored setting, or "(fehlt)" when the key has no row.
std::string wert(const std::string& k);
void setzen(const std::string& k, const std::string& v);
void loeschen(const std::string& k);
int64_t haus(const std::string& name);
// Houses, seasons, stays and guests gone; interface German; setup finished.
void leeren();

// The settings form as multipart, fields in order (a field may repeat).
struct Formular {
    httplib::MultipartFormDataItems teile;
    Formular& feld(const std::string& name, const std::string& wert);
    Formular& datei(const std::string& name, const std::string& dateiname,
                    const std::string& inhalt, const std::string& typ = "application/octet-stream");
};

struct Sitzung {
    testhilfe::Browser b;
    Sitzung();
    // POST /einstellungen (or `pfad`); expects the redirect back to the page.
    httplib::Response senden(const Formular& f, const std::string& pfad = "/einstellungen");
    // The flash messages the page shows next, as "kategorie: text" lines.
    std::string meldungen();
};

}  // namespace einrichtung_test
