/*
 * Computes SHA-256 digests through one OpenSSL EVP context per object: the constructor starts it,
 * update feeds it, and hex finishes it and turns the bytes into text. The two free functions run
 * that sequence for a file and for a buffer in memory. A failing digest call ends in
 * std::runtime_error.
 */
#include "lib/platform/sha256.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace platform {

namespace {

[[noreturn]] void fail() {
    throw std::runtime_error("SHA-256 nicht verfügbar");
}

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) fail();
    if (EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when the constructor throws, so the context has to be freed
        // here.
        EVP_MD_CTX_free(ctx_);
        fail();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(ctx_);
}

void Sha256::update(std::string_view data) {
    if (!data.empty() && EVP_DigestUpdate(ctx_, data.data(), data.size()) != 1) fail();
}

std::string Sha256::hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx_, md, &n) != 1) fail();
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (unsigned int i = 0; i < n; ++i) {
        out += HEX[md[i] >> 4];
        out += HEX[md[i] & 15];
    }
    return out;
}

std::string sha256_file_hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), file.string());
    Sha256 h;
    std::vector<char> stueck(1 << 20);
    while (in) {
        in.read(stueck.data(), static_cast<std::streamsize>(stueck.size()));
        // The last read usually comes up short, so gcount and not the buffer size tells how many
        // bytes are valid.
        h.update(std::string_view(stueck.data(), static_cast<size_t>(in.gcount())));
    }
    if (in.bad()) throw std::system_error(errno, std::generic_category(), file.string());
    return h.hex();
}

std::string sha256_hex(std::string_view data) {
    Sha256 h;
    h.update(data);
    return h.hex();
}

}  // namespace platform
