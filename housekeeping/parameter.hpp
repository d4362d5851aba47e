#pragma once
// The five plan parameters every housekeeping route reads from its request values.
#include <string>

#include "lib/text/date.hpp"
#include "lib/web/multidict.hpp"
#include "lib/web/url.hpp"

namespace housekeeping {

struct Parameter {
    text::Date von, bis;
    std::string haus;
    bool angebote = false;
    std::string lang;
};

// `von` today and `bis` four weeks later when missing or no date; `bis` never before `von`;
// `lang` from `sprache`, the remembered language, else "en", normalised.
Parameter hk_parameter(const web::MultiDict& src);

// Query values of the plan page for these parameters (`haus` and `angebote` only when set).
web::Pairs plan_werte(const Parameter& p);

}  // namespace housekeeping
