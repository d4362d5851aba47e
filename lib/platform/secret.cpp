/*
 * Encrypts short texts with AES-256-GCM under a random key kept in a file in the given folder.
 * protect_secret makes that key on first use and returns a prefix plus the base64 of nonce,
 * ciphertext and tag. reveal_secret takes the same layout apart and never makes a key. Both must
 * be given the same folder, or the tag check fails.
 */
#include "lib/platform/secret.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "lib/platform/read_file.hpp"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr size_t KEY_LEN = 32;
constexpr size_t NONCE_LEN = 12;
constexpr size_t TAG_LEN = 16;
constexpr const char* KEY_FILE = "secret.key";

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* u(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* u(std::string& s) {
    return reinterpret_cast<unsigned char*>(s.data());
}

// A file of the wrong length is treated like a missing one, so callers never get a key that
// AES-256 could not use.
std::optional<std::string> read_key(const fs::path& folder) {
    auto key = read_file(folder / KEY_FILE);
    if (!key || key->size() != KEY_LEN) return std::nullopt;
    return key;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Written aside and linked into place, so a second writer never sees half a key and the first
// key made wins.
std::string make_key(const fs::path& folder) {
    fs::create_directories(folder);
    std::string key(KEY_LEN, '\0');
    if (RAND_bytes(u(key), static_cast<int>(KEY_LEN)) != 1)
        throw std::runtime_error("Kein sicherer Zufall verfügbar.");
    // mkstemp fills in the X characters. The temporary file lies in the same folder because a hard
    // link cannot cross file systems.
    std::string tmp = (folder / (std::string(KEY_FILE) + ".XXXXXX")).string();
    {
        Fd f{::mkstemp(tmp.data())};  // mode 0600
        if (f.fd < 0) throw std::system_error(errno, std::generic_category(), tmp);
        // The key must be on disk before it gets its final name, or a crash could leave that name
        // on an incomplete file.
        if (::write(f.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()) ||
            ::fsync(f.fd) != 0) {
            // Kept because unlink may change errno.
            const int e = errno;
            ::unlink(tmp.c_str());
            throw std::system_error(e, std::generic_category(), tmp);
        }
    }
    const fs::path ziel = folder / KEY_FILE;
    // Unlike rename, link fails with EEXIST when the name is taken, so an existing key is never
    // replaced.
    const int r = ::link(tmp.c_str(), ziel.c_str());
    const int e = errno;
    ::unlink(tmp.c_str());
    if (r != 0 && e != EEXIST) throw std::system_error(e, std::generic_category(), ziel.string());
    if (r == 0) return key;
    // Another writer was first: its key is used and the one made here is dropped. An existing file
    // of the wrong length ends in the exception below instead.
    if (auto vorhanden = read_key(folder)) return *vorhanden;
    throw std::runtime_error("Schlüsseldatei unlesbar: " + ziel.string());
}

std::string base64(std::string_view bytes) {
    // Every 3 bytes begun take 4 characters: 33 bytes give 44.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(u(out), u(bytes), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// "TQ==" decodes to 3 bytes, of which the 2 for the padding are cut off, leaving 1. A length that
// is no multiple of 4 is refused.
std::optional<std::string> unbase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(u(out), u(text), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

}  // namespace

std::string protect_secret(std::string_view plain, const fs::path& key_folder) {
    // An empty text stays empty, without prefix, and no key is made for it.
    if (plain.empty()) return {};
    const auto vorhanden = read_key(key_folder);
    const std::string key = vorhanden ? *vorhanden : make_key(key_folder);
    // GCM must not see the same nonce twice under one key, so each call draws a new one; equal
    // texts therefore give different results.
    std::string nonce(NONCE_LEN, '\0');
    if (RAND_bytes(u(nonce), static_cast<int>(NONCE_LEN)) != 1)
        throw std::runtime_error("Kein sicherer Zufall verfügbar.");
    Cipher c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string out = nonce;
    // Nonce, ciphertext and tag lie one after the other. GCM does not pad, so a text of 5 bytes
    // takes 12 + 5 + 16 = 33.
    out.resize(NONCE_LEN + plain.size() + TAG_LEN);
    int n = 0, fin = 0;
    if (!c || EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce)) != 1 ||
        EVP_EncryptUpdate(c.get(), u(out) + NONCE_LEN, &n, u(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.get(), u(out) + NONCE_LEN + n, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, TAG_LEN,
                            u(out) + NONCE_LEN + plain.size()) != 1)
        throw std::runtime_error("Verschlüsselung fehlgeschlagen.");
    return std::string(SECRET_PREFIX) + base64(out);
}

std::string reveal_secret(std::string_view stored, const fs::path& key_folder) {
    // A value without the prefix was stored as plain text and is returned unchanged.
    if (!stored.starts_with(SECRET_PREFIX)) return std::string(stored);
    const auto roh = unbase64(stored.substr(SECRET_PREFIX.size()));
    const auto key = read_key(key_folder);
    // Bad base64, a missing key and a value too short for nonce and tag all give "", just as a
    // failed decryption does.
    if (!roh || !key || roh->size() < NONCE_LEN + TAG_LEN) return {};
    // The reverse of the layout above: 33 bytes leave 33 - 12 - 16 = 5 for the text.
    const size_t len = roh->size() - NONCE_LEN - TAG_LEN;
    std::string tag = roh->substr(NONCE_LEN + len);
    std::string plain(len, '\0');
    Cipher c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0, fin = 0;
    if (!c ||
        EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, u(*key),
                           u(std::string_view(*roh).substr(0, NONCE_LEN))) != 1 ||
        EVP_DecryptUpdate(c.get(), u(plain), &n, u(std::string_view(*roh).substr(NONCE_LEN)),
                          static_cast<int>(len)) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, TAG_LEN, u(tag)) != 1 ||
        EVP_DecryptFinal_ex(c.get(), u(plain) + n, &fin) != 1)
        return {};
    // Reached only after the final step has confirmed the tag, so altered data or a different key
    // never yields text.
    return plain;
}

}  // namespace platform
