/*
 * Loads one resource over HTTP or HTTPS with a libcurl handle made for that call. libcurl hands
 * each piece of the body to a write callback, which gathers it in a Ziel and breaks off once the
 * byte limit is reached. That break looks like a write error to libcurl, so the flag in Ziel tells
 * it apart from a real failure.
 */
#include "lib/platform/fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "lib/platform/tls_trust.hpp"

namespace platform {

namespace {

struct CurlFrei {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Ziel {
    std::string body;
    size_t max_bytes = 0;
    bool voll = false;
};

// With a limit of 10, 8 bytes held and a piece of 5, rest is 2: two bytes are kept and 0 is
// returned, which ends the transfer. A piece that fits exactly is accepted whole, and the next one
// then finds rest 0 and stops it.
size_t anhaengen(char* data, size_t size, size_t n, void* z) {
    Ziel& ziel = *static_cast<Ziel*>(z);
    const size_t len = size * n;
    if (ziel.max_bytes == 0) {
        ziel.body.append(data, len);
        return len;
    }
    const size_t rest = ziel.max_bytes - ziel.body.size();
    ziel.body.append(data, std::min(len, rest));
    if (len < rest) return len;
    // enough: a short count makes libcurl stop the transfer
    ziel.voll = true;
    return len == rest ? len : 0;
}

}  // namespace

FetchResult fetch(const std::string& url, const FetchOptions& o) {
    // The global setup of libcurl has to come before the first handle and run once, even when
    // several threads fetch at the same time.
    static std::once_flag einmal;
    std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::unique_ptr<CURL, CurlFrei> c(curl_easy_init());
    FetchResult r;
    if (!c) {
        r.error = "libcurl nicht verfügbar";
        return r;
    }
    Ziel ziel;
    ziel.max_bytes = o.max_bytes;
    char fehler[CURL_ERROR_SIZE] = {};
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // file://, ftp:// and the like would read from this machine or speak other protocols
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    // Without this the error page of a 404 would be returned as the body.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which would disturb other threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, o.timeout_s);
    // Less than one byte per second for timeout_s seconds ends the transfer. There is no limit on
    // the total time, so a slow but steady download goes on.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, o.timeout_s);
    if (!o.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, o.user_agent.c_str());
    if (!o.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, o.ca_file.c_str());
    platform::curl_trust_extra_ca(h);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, anhaengen);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ziel);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, fehler);
    const CURLcode rc = curl_easy_perform(h);
    // A write error counts as success only when the callback caused it by reaching the limit.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && ziel.voll)) {
        r.error = fehler[0] ? std::string(fehler) : std::string(curl_easy_strerror(rc));
        return r;
    }
    r.body = std::move(ziel.body);
    return r;
}

}  // namespace platform
