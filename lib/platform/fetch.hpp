#pragma once
// One HTTP(S) GET of a whole resource from the network (feeds, share links), on libcurl.
// Only http and https are spoken, on redirects too.
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

struct FetchOptions {
    std::string user_agent;
    // Limit for connecting and for each stall while data is awaited.
    long timeout_s = 25;
    // Certificate authorities to trust instead of the system's; empty keeps the system's.
    std::string ca_file;
    // Reading stops after this many bytes of the body, which then counts as received; 0 reads
    // it whole.
    size_t max_bytes = 0;
};

struct FetchResult {
    // The body as received (bytes), when the answer had a 2xx status.
    std::optional<std::string> body;
    // The client's own words for the failure, otherwise empty.
    std::string error;
};

// Follows redirects; a status outside 200..299 at the end is a failure.
FetchResult fetch(const std::string& url, const FetchOptions& options);

}  // namespace platform
