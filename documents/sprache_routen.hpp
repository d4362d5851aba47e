#pragma once
// The three places a guest's language is changed from: a booking, the guest, a document.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace dokumente {

web::Response buchung_sprache(web::Request& r);   // POST /buchung/<bid>/sprache
web::Response gast_sprache(web::Request& r);      // POST /gast/<gid>/sprache
web::Response dokument_sprache(web::Request& r);  // POST /dokument/<did>/sprache

}  // namespace dokumente
