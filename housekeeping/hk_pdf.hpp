#pragma once
// The one place where the housekeeping list PDF is put together from the database, the
// settings and, from the mail form, the per-stay edits and the note.
#include <string>

#include "housekeeping/parameter.hpp"
#include "lib/web/multidict.hpp"

namespace housekeeping {

// Shown when the PDF layout cannot be loaded; with the layout linked in it never is.
[[maybe_unused]] constexpr const char* PDF_FEHLT =
    "Für PDF-Dateien fehlt das Paket „{}“ – bitte einmal start.bat ausführen.";

// Without a form the plan as built, with an empty note.
std::string hk_pdf(const Parameter& p, const web::MultiDict* form = nullptr);

// "Housekeeping_<von>_bis_<bis>.pdf" for the browser, "Housekeeping_<von>_<bis>.pdf" in mails.
std::string pdf_name(const Parameter& p, bool fuer_mail);

}  // namespace housekeeping
