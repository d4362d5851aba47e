#pragma once
// Short guest messages ready to copy, mail or send by WhatsApp: the values a booking fills
// into them, the phone form WhatsApp takes, and the two message pages.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace dokumente {

// Language -> placeholder values of a booking message. The figures are worked out once.
using NachrichtKontext = std::function<nlohmann::ordered_json(std::string_view lang)>;

// `art` is the payment the message is about: "anzahlung", "rest" or empty (then the
// deposit while it is open, else the rest); any other value counts as empty.
NachrichtKontext nachricht_kontext(const sql::Row& b, const sql::Row& g, const sql::Row& h,
                                   const kern::Einstellungen& s, std::string_view art);

// (digits, international): a number with "+" or "00" in front is international.
std::pair<std::string, bool> whatsapp_nummer(std::string_view telefon);

web::Response nachricht(web::Request& r);       // GET /buchung/<bid>/nachricht/<vorlage>
web::Response gast_nachricht(web::Request& r);  // GET /gast/<gid>/nachricht/<vorlage>

}  // namespace dokumente
