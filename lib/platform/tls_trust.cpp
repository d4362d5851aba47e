#include "lib/platform/tls_trust.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>

namespace platform {

namespace {

CURLcode ctx_function(CURL*, void* ssl_ctx, void*) {
    return add_extra_ca(static_cast<SSL_CTX*>(ssl_ctx)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

std::string extra_ca_file() {
    const char* v = std::getenv("TAVELUND_CA_DATEI");
    return v ? v : "";
}

bool add_extra_ca(ssl_ctx_st* ctx) {
    const std::string datei = extra_ca_file();
    if (datei.empty()) return true;
    return X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), datei.c_str()) == 1;
}

void curl_trust_extra_ca(void* curl) {
    if (extra_ca_file().empty()) return;
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_SSL_CTX_FUNCTION, ctx_function);
}

}  // namespace platform
