#pragma once
// Guest correspondence plugs in here: the message pages and the guest language switches.
namespace kern {
struct Kern;
}

namespace dokumente {

void korrespondenz_einrichten(kern::Kern& A);

// The parts, each binding its own routes.
void nachrichten_binden(kern::Kern& A);
void sprache_routen_binden(kern::Kern& A);
void dokument_mail_binden(kern::Kern& A);

}  // namespace dokumente
