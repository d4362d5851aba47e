#pragma once
// SHA-256 over data fed in pieces (OpenSSL EVP).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace platform {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view data);
    // The digest as 64 lower-case hexadecimal digits; ends the digest.
    std::string hex();

  private:
    evp_md_ctx_st* ctx_;
};

// The digest of `data` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);
// The digest of a file's content, read in pieces. Throws std::system_error naming the file.
std::string sha256_file_hex(const std::filesystem::path& file);

}  // namespace platform
