/*
 * Feeds certificate authorities to OpenSSL contexts, directly or through libcurl's SSL context
 * callback. One route adds the extra file to the store a context already has; the other swaps in a
 * process-wide store, built on first use and rebuilt when the configured file name changes.
 */
#include "lib/platform/tls_trust.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

namespace {

CURLcode ctx_function(CURL*, void* ssl_ctx, void*) {
    return add_extra_ca(static_cast<SSL_CTX*>(ssl_ctx)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

CURLcode shared_ctx_function(CURL*, void* ssl_ctx, void*) {
    return use_shared_trust(static_cast<SSL_CTX*>(ssl_ctx)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// Guards the two variables below, which change together: store_extra is the file name that store
// was built with.
std::mutex store_mutex;
std::string store_extra;
std::unique_ptr<X509_STORE, StoreFree> store;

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

bool use_shared_trust(ssl_ctx_st* ctx) {
    const std::string extra = extra_ca_file();
    std::lock_guard lock(store_mutex);
    if (!store || store_extra != extra) {
        std::unique_ptr<X509_STORE, StoreFree> neu(X509_STORE_new());
        if (!neu || X509_STORE_set_default_paths(neu.get()) != 1) return false;
        if (!extra.empty() && X509_STORE_load_file(neu.get(), extra.c_str()) != 1) return false;
        // Replaced only after the loads worked, so a failure leaves the former store in place.
        store = std::move(neu);
        store_extra = extra;
    }
    // set1 takes its own reference, so a context keeps its store even after a rebuild drops it
    // here.
    SSL_CTX_set1_cert_store(ctx, store.get());
    return true;
}

void curl_use_shared_trust(void* curl) {
    CURL* h = static_cast<CURL*>(curl);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, shared_ctx_function);
}

}  // namespace platform
