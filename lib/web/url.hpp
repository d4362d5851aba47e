#pragma once
// Percent-coding of URL parts and query strings.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes every byte except the unreserved characters and those in `safe`.
std::string url_quote(std::string_view s, std::string_view safe = "");
// Decodes %XX (invalid escapes stay as they are); '+' becomes a blank when asked.
std::string url_unquote(std::string_view s, bool plus_as_space = false);
// "a=1&b=x+y" from pairs, in their order; blanks as '+'.
std::string url_encode_query(const Pairs& pairs);
// The pairs of a query string or urlencoded body, in order, repeats kept; bytes that are no
// UTF-8 become U+FFFD, so no handler ever sees invalid text.
Pairs parse_query(std::string_view qs);
// A path on this server to send the browser back to: begins with "/", not with "//", and
// holds no backslash ("/\x" means "//x" to browsers) and no control character.
bool is_local_path(std::string_view p);

}  // namespace web
