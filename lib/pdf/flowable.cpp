/*
 * Sums the height of a vertical stack, which KeepTogether reports together with the full offered
 * width.
 */
#include "lib/pdf/flowable.hpp"

#include <algorithm>

namespace pdf {

double stack_height(const std::vector<FlowablePtr>& items, double avail_w, double avail_h,
                    double* max_width) {
    double h = 0, w = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // Space before the first item and after the last is left out; the caller accounts for it.
        if (i > 0) h += items[i]->space_before();
        Size s = items[i]->wrap(avail_w, avail_h);
        h += s.h;
        w = std::max(w, s.w);
        if (i + 1 < items.size()) h += items[i]->space_after();
    }
    if (max_width) *max_width = w;
    return h;
}

Size KeepTogether::wrap(double avail_w, double avail_h) {
    return {avail_w, stack_height(content_, avail_w, avail_h)};
}

}  // namespace pdf
