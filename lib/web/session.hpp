#pragma once
// Signed cookie session: JSON payload, HMAC-SHA256 over it with the app's secret key.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// "<payload>.<signature>", both URL-safe Base64 without padding.
std::string sign_session(const nlohmann::ordered_json& data, std::string_view key);
// The payload when the signature is valid and the payload is a JSON object.
std::optional<nlohmann::ordered_json> verify_session(std::string_view cookie, std::string_view key);

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);
// `n` secure random bytes as URL-safe Base64 text.
std::string random_token(size_t n);

}  // namespace web
