#pragma once
// A document's letter PDF, rendered from its stored snapshot on every request with the
// deadline, offer deposit, landlord data and house photo of the moment.
#include <string>
#include <utility>

#include "lib/db/sqlite.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace dokumente {

// The file name: title, number and guest name joined by "_", every run of characters other
// than letters, digits, "_" and "-" as one "_", no "_" at either end, ".pdf".
std::string pdf_dateiname(const std::string& titel, const std::string& nummer,
                          const std::string& gast);

// (PDF bytes, file name) of a `documents` row. An unreadable stored snapshot throws Fehler;
// errors of the layout are not caught.
std::pair<std::string, std::string> dokument_pdf_bytes(const sql::Row& d);

// To the page of document `d`, which asks for a refresh when its snapshot is unreadable.
web::Response zur_dokumentseite(const sql::Row& d);

// GET /dokument/<did>.pdf
web::Response dokument_pdf_route(web::Request& r);
// GET or POST /buchung/<bid>/<art>.pdf
web::Response dokument_als_pdf(web::Request& r);

}  // namespace dokumente
