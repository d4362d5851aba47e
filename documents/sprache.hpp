#pragma once
// A guest's document language: storing a new one and telling the user about it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace dokumente {

// Stores `lang` (normalised) as the guest's language and re-creates, in it, the documents
// of the guest's current bookings (and of booking `bid`) that are in another language.
// Gives the number of re-created documents.
int sprache_uebernehmen(int64_t gid, std::string_view lang, std::optional<int64_t> bid = {});

// Flashes "Sprache auf <flag> <name> umgestellt[ – n Dokument(e) …]." as "ok".
void sprache_meldung(std::string_view lang, int anzahl);

}  // namespace dokumente
