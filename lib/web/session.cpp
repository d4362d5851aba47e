/*
 * Turns session data into signed cookie text and gives it back only when the signature fits.
 * sign_session dumps the JSON, encodes it and appends the mac of the encoded text; verify_session
 * compares that mac before it decodes or parses anything. No state is kept between calls, so both
 * sides must be given the same key.
 */
#include "lib/web/session.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace web {

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string mac(std::string_view payload, std::string_view key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The prefix is part of the signed message, so a plain HMAC of the payload under the same key
    // does not match.
    const std::string msg = "session." + std::string(payload);
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out, &len))
        throw std::runtime_error("HMAC failed");
    return base64url_encode(std::string_view(reinterpret_cast<const char*>(out), len));
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
        out += ALPHABET[v & 63];
    }
    // One leftover byte gives 2 characters and two give 3; the missing low bits count as zero and
    // no '=' is added.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        if (i + 1 < bytes.size()) out += ALPHABET[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (const char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '-')
            d = 62;
        else if (c == '_')
            d = 63;
        else
            return std::nullopt;
        // Bits already written out move up and off the top of v, which is well defined for
        // unsigned; the 0xFF mask below hides those still there.
        v = (v << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    if (bits >= 6) return std::nullopt;  // a lone sixth of a byte
    return out;
}

std::string random_token(size_t n) {
    std::vector<unsigned char> buf(n);
    if (RAND_bytes(buf.data(), static_cast<int>(n)) != 1)
        throw std::runtime_error("no secure random bytes");
    return base64url_encode(std::string_view(reinterpret_cast<const char*>(buf.data()), n));
}

std::string sign_session(const nlohmann::ordered_json& data, std::string_view key) {
    // The replace handler swaps invalid UTF-8 for U+FFFD, where the strict default would throw.
    const std::string payload = base64url_encode(
        data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return payload + "." + mac(payload, key);
}

std::optional<nlohmann::ordered_json> verify_session(std::string_view cookie,
                                                     std::string_view key) {
    // '.' is not in the Base64 alphabet, so the last one separates payload and signature.
    const size_t dot = cookie.rfind('.');
    if (dot == std::string_view::npos || key.empty()) return std::nullopt;
    const std::string_view payload = cookie.substr(0, dot);
    const std::string expected = mac(payload, key);
    const std::string_view given = cookie.substr(dot + 1);
    // Sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both sides;
    // its running time does not tell where they differ.
    if (given.size() != expected.size() ||
        CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    const auto raw = base64url_decode(payload);
    if (!raw) return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value.
    auto j = nlohmann::ordered_json::parse(*raw, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

}  // namespace web
