#pragma once
// One layout of a document letter at one text scale: its language, texts, styles
// and story, shared by the sections that fill it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/einstellungen.hpp"
#include "layout/json_werte.hpp"
#include "lib/pdf/flowable.hpp"
#include "lib/pdf/image.hpp"
#include "lib/pdf/paragraph.hpp"

namespace layout {

inline const pdf::Color AKZENT = pdf::Color::from("#1F6F5C");
inline const pdf::Color GRAU = pdf::Color::from("#6B7A80");
inline const pdf::Color LINIE = pdf::Color::from("#DDD6C8");
inline const pdf::Color HELL = pdf::Color::from("#F4F1EA");

// Style overrides of `st`; `fix` keeps the size at every scale.
struct Stilwahl {
    std::string font = {};  // empty: the regular font
    double size = 10, leading = 13.5;
    bool fix = false;
    pdf::Color color = pdf::BLACK;
    pdf::Align align = pdf::Align::left;
};

// The value under `key`; a missing key throws Fehler naming it.
const json& pflicht(const json& o, const char* key);
// A required number.
double zahl(const json& o, const char* key);
// The text form of a value: nothing gives "", numbers their digits.
std::string als_text(const json& v);
// Mark-up escaping of data: nothing gives "", every other value its text (0 gives "0").
std::string esc(const json& v);
std::string esc(const std::string& s);
// esc with line feeds as line breaks.
std::string br(const json& v);

struct Brief {
    Brief(const json& d, const json& x, const kern::Einstellungen& s, double skala);

    const json& d;
    const json& x;
    const kern::Einstellungen& s;
    const double skala;
    const std::string L;
    std::string normal, fett;
    const double breite;
    pdf::ParagraphStyle P, PK, PR, PRB, PKR, H1;
    std::vector<pdf::FlowablePtr> teile;
    std::map<std::string, std::shared_ptr<pdf::Paragraph>> kopf_teile;
    std::vector<pdf::FlowablePtr> schluss;
    double reserve_h = 0;  // kept free above the foot of every page for `schluss`

    std::string art() const;
    std::string T(std::string_view key, const json& werte = json::object()) const;
    std::string E(const json& v) const;
    std::string E(double v) const;
    std::string D(const json& v) const;
    std::string nn(const json& v, int nachkomma) const;
    // A setting, "" when missing.
    std::string einstellung(std::string_view key) const;
    pdf::ParagraphStyle st(const std::string& name, Stilwahl w = {}) const;
};

using ParaPtr = std::shared_ptr<pdf::Paragraph>;
inline ParaPtr para(std::string markup, const pdf::ParagraphStyle& s) {
    return std::make_shared<pdf::Paragraph>(std::move(markup), s);
}
inline pdf::FlowablePtr abstand(double h) {
    return std::make_shared<pdf::Spacer>(1, h);
}

// The sections of the story, in story order.
void eroeffnung(Brief& b);
void wasserzeichen_anhaengen(Brief& b, const pdf::JpegImage& bild);
void positionen(Brief& b);
void verbrauch(Brief& b);
void schluss(Brief& b);

// Page callbacks.
void erste_seite(pdf::Canvas& c, const Brief& b);
void fuss(pdf::Canvas& c, const Brief& b);

}  // namespace layout
