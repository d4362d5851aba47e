#include "lib/platform/fetch.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "lib/platform/tls_trust.hpp"

namespace platform {

namespace {

struct CurlFrei {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

size_t anhaengen(char* data, size_t size, size_t n, void* ziel) {
    static_cast<std::string*>(ziel)->append(data, size * n);
    return size * n;
}

}  // namespace

FetchResult fetch(const std::string& url, const FetchOptions& o) {
    static std::once_flag einmal;
    std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::unique_ptr<CURL, CurlFrei> c(curl_easy_init());
    FetchResult r;
    if (!c) {
        r.error = "libcurl nicht verfügbar";
        return r;
    }
    std::string body;
    char fehler[CURL_ERROR_SIZE] = {};
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // file://, ftp:// and the like would read from this machine or speak other protocols
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, o.timeout_s);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, o.timeout_s);
    if (!o.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, o.user_agent.c_str());
    if (!o.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, o.ca_file.c_str());
    platform::curl_trust_extra_ca(h);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, anhaengen);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, fehler);
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        r.error = fehler[0] ? std::string(fehler) : std::string(curl_easy_strerror(rc));
        return r;
    }
    r.body = std::move(body);
    return r;
}

}  // namespace platform
