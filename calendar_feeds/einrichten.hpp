#pragma once
// Registration of the calendar feeds: the feed on both ports, the calendar port's root text
// and the portal sync.
#include "core/kern_fwd.hpp"

namespace kalender_feeds {

void einrichten(kern::Kern& A);

}  // namespace kalender_feeds
