#pragma once
// A document mailed to its guest: the proposed recipient, subject and text in the document's
// language, the mail form that sends it with its PDF (and the terms), and the shortcut from a
// booking that first brings the document up to date.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "lib/db/sqlite.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace dokumente {

struct MailEntwurf {
    std::string an;  // the guest's address, stripped
    std::string betreff;
    std::string text;
    std::string sprache;  // of the document
    sql::Row gast;        // empty when the guest is gone
    sql::Row buchung;
    std::optional<std::string> agb_name;     // name the terms file goes out under
    std::optional<std::string> agb_sprache;  // language of the terms file found
    bool agb_vorgabe = false;                // terms ticked by default for this kind
};

// The record as the mail form's template reads it (`e`).
nlohmann::ordered_json als_json(const MailEntwurf& e);

// `alt` with `zeile` as a new last line, stripped as a whole.
std::string zeile_anhaengen(const std::string& alt, const std::string& zeile);

web::Response dokument_mail(web::Request& r);              // GET, POST /dokument/<did>/mail
web::Response dokument_mail_aus_buchung(web::Request& r);  // /buchung/<bid>/<art>/mail

}  // namespace dokumente
