/*
 * Builds the input for letter tests in memory: the JSON and settings functions return fresh values
 * that a test can alter freely, and the picture function encodes a JPEG through libvips without
 * touching the disk. No function depends on another having run first.
 */
#pragma once
// Document rows, snapshots, landlord settings and JPEG pictures for the letter PDFs.
#include <vips/vips.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/einstellungen.hpp"

namespace testhilfe {

using ojson = nlohmann::ordered_json;

inline ojson dokument_zeile(const std::string& art, const std::string& nummer,
                            const std::string& datum = "2025-03-01") {
    // The id is 1 in each row, so a test that needs several distinct documents has to change it.
    return {{"id", 1}, {"art", art}, {"nummer", nummer}, {"datum", datum}};
}

// Snapshot of a one-week stay with `positionen` price lines (the first the nights).
inline ojson schnappschuss(int positionen = 3, const std::string& sprache = "de") {
    // The amounts in tot agree with each other, 841.12 + 58.88 = 900, but they are fixed and do
    // not follow the price lines added below.
    ojson x = ojson::parse(R"js({
      "sprache": "de",
      "gast": {"name": "Tom Jansen", "strasse": "Dorpsstraat 12", "plz": "1234 AB",
               "ort": "Zandvoort", "land": "Niederlande", "anrede": "herr"},
      "haus": "Haus Düne", "anreise": "2025-07-05", "abreise": "2025-07-12",
      "naechte": 7, "erwachsene": 2, "kinder": 1,
      "lines": [],
      "tot": {"brutto": 900, "vat": [{"rate": 7, "netto": 841.12, "steuer": 58.88}],
              "anzahlung": 0, "offen": 900},
      "vorauszahlung": 0, "voraus_bezahlt": "", "anzahlung_bezahlt": ""
    })js");
    x["sprache"] = sprache;
    // Starting from an explicit array keeps "lines" an empty list, not null, when positionen is 0.
    ojson lines = ojson::array();
    for (int i = 0; i < positionen; ++i) {
        if (i == 0)
            lines.push_back({{"text", "Miete 7 Tage"},
                             {"menge", 7},
                             {"einheit", "Tage"},
                             {"preis", 100},
                             {"summe", 700}});
        else
            lines.push_back({{"text", "Zusatzleistung " + std::to_string(i)},
                             {"menge", 1},
                             {"einheit", "Stück"},
                             {"preis", 10},
                             {"summe", 10}});
    }
    x["lines"] = lines;
    return x;
}

inline kern::Einstellungen vermieter() {
    return {{"vermieter_name", "Anna Vermieterin"},
            {"vermieter_adresse", "Dünenweg 3\n26548 Norderney"},
            {"vermieter_kontakt", "Tel. 0171 123\nanna@example.org"},
            {"steuernummer", "12/345/67890"},
            {"bank", "Anna Vermieterin\nIBAN DE02 1203 0000 0000 2020 51"},
            {"fusszeile", ""}};
}

// A plain grey JPEG of w × h pixels.
inline std::string jpeg(int w, int h, double grau = 100) {
    // VIPS_INIT may run again on later calls, so each picture can start with it.
    if (VIPS_INIT("test")) throw std::runtime_error("vips");
    VipsImage* schwarz = nullptr;
    VipsImage* bild = nullptr;
    if (vips_black(&schwarz, w, h, "bands", 3, nullptr)) throw std::runtime_error("vips_black");
    // Each black pixel becomes 0 × 1.0 + grau in all three bands, stored as 8-bit values, so grau
    // belongs between 0 and 255.
    if (vips_linear1(schwarz, &bild, 1.0, grau, "uchar", TRUE, nullptr))
        throw std::runtime_error("vips_linear");
    g_object_unref(schwarz);
    void* buf = nullptr;
    size_t n = 0;
    if (vips_jpegsave_buffer(bild, &buf, &n, "Q", 90, nullptr))
        throw std::runtime_error("vips_jpegsave");
    g_object_unref(bild);
    // JPEG data contains zero bytes, so the copy needs the explicit length. The buffer belongs to
    // the caller and is freed with g_free once copied.
    std::string out(static_cast<const char*>(buf), n);
    g_free(buf);
    return out;
}

}  // namespace testhilfe
