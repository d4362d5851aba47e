/*
 * Runs one SMTP exchange through libcurl, either a whole message or a login alone. send and
 * login_test both get a configured handle from handle(), and what the callbacks learn is kept in
 * one Exchange on the caller's stack. During curl_easy_perform, debug feeds commands and replies
 * into that record, and read_body consults it before releasing the first byte of the message.
 * Afterwards check_auth and fail turn the record and libcurl's result into an SmtpError, or
 * delivery turns it into the answer per recipient.
 */
#include "lib/mailer/smtp.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "lib/platform/tls_trust.hpp"

namespace mailer {

namespace {

// One deleter for three kinds of libcurl object; the pointer type picks the overload.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the exchange showed. Only command names and reply codes are looked at: the stream
// also carries the credentials, and nothing of it is kept or logged.
struct Exchange {
    std::string_view data;
    // Bytes already handed to libcurl; 0 also tells read_body that the recipients are still to be
    // checked.
    size_t pos = 0;
    bool need_auth = false;
    bool auth_sent = false;
    int auth_reply = 0;
    bool no_auth_abort = false;
    size_t needed = SIZE_MAX;  // one of the first `needed` recipients must be accepted
    bool none_needed_abort = false;
    // The command whose final reply is still due, so that on_reply knows where a code belongs.
    enum { none, auth, rcpt } waiting = none;
    std::vector<std::pair<std::string, int>> rcpts;  // address, final reply code
    const std::function<bool()>* cancelled = nullptr;
};

// Each RCPT line adds an entry with code 0, which on_reply fills in. Outside a login, other
// commands clear `waiting`, so the reply to DATA is not booked to a recipient.
void on_command(Exchange& x, std::string_view line) {
    if (line.starts_with("AUTH ")) {
        x.auth_sent = true;
        x.waiting = Exchange::auth;
    } else if (line.starts_with("RCPT TO:")) {
        const size_t a = line.find('<'), b = line.rfind('>');
        x.rcpts.emplace_back(a != std::string_view::npos && b > a
                                 ? std::string(line.substr(a + 1, b - a - 1))
                                 : std::string(line.substr(8)),
                             0);
        x.waiting = Exchange::rcpt;
    } else if (x.waiting != Exchange::auth) {  // lines within AUTH are credentials
        x.waiting = Exchange::none;
    }
}

void on_reply(Exchange& x, std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() < 4 || line[3] != ' ') continue;  // not the last line of a reply
        const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        // 334 asks for more login data, so the wait goes on until a code that settles the login,
        // such as 235 or 535.
        if (x.waiting == Exchange::auth && code != 334) {
            x.auth_reply = code;
            x.waiting = Exchange::none;
        } else if (x.waiting == Exchange::rcpt && !x.rcpts.empty()) {
            x.rcpts.back().second = code;
            x.waiting = Exchange::none;
        }
    }
}

// Message bytes arrive under another info type and are ignored, so a body line that begins with
// "RCPT TO:" is not taken for a command.
int debug(CURL*, curl_infotype type, char* data, size_t size, void* p) {
    Exchange& x = *static_cast<Exchange*>(p);
    const std::string_view s(data, size);
    if (type == CURLINFO_HEADER_OUT)
        on_command(x, s);
    else if (type == CURLINFO_HEADER_IN)
        on_reply(x, s);
    return 0;
}

bool accepted(int code) {
    return code >= 200 && code < 300;
}

size_t read_body(char* buf, size_t size, size_t n, void* p) {
    Exchange& x = *static_cast<Exchange*>(p);
    // libcurl skips the login when the server offers none: the message must not go out so
    if (x.need_auth && !x.auth_sent) {
        x.no_auth_abort = true;
        return CURL_READFUNC_ABORT;
    }
    // Every recipient has its answer once the data is asked for. Leaving before the final dot
    // makes the server drop the message, so copies alone never go out.
    if (x.pos == 0) {
        bool one = false;
        // With needed = 1 and the replies 550 and 250, the loop sees just the 550 and the transfer
        // is aborted; with the default the 250 would do. needed = 0 skips the loop and aborts too.
        for (size_t i = 0; i < x.rcpts.size() && i < x.needed; ++i)
            one = one || accepted(x.rcpts[i].second);
        if (!one) {
            x.none_needed_abort = true;
            return CURL_READFUNC_ABORT;
        }
    }
    // Once pos reaches the end, k is 0, which tells libcurl that the upload is complete.
    const size_t k = std::min(size * n, x.data.size() - x.pos);
    std::copy_n(x.data.data() + x.pos, k, buf);
    x.pos += k;
    return k;
}

// A nonzero result makes curl_easy_perform end with an error. The function is tested first because
// calling an empty std::function throws.
int progress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const Exchange& x = *static_cast<Exchange*>(p);
    return x.cancelled && *x.cancelled && (*x.cancelled)() ? 1 : 0;
}

// The handle refers to x, error and url without owning them, and x points into a, so all of them
// must outlive it. Callers declare x, error and url before the handle, so it is destroyed first.
std::unique_ptr<CURL, CurlFree> handle(const SmtpAccount& a, Exchange& x, char* error,
                                       std::unique_ptr<CURLU, CurlFree>& url) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlFree> c(curl_easy_init());
    url.reset(curl_url());
    if (!c || !url) throw SmtpError(SmtpFailure::other, "libcurl nicht verfügbar");
    const std::string port = std::to_string(a.port);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, a.implicit_tls ? "smtps" : "smtp", 0) ||
        curl_url_set(url.get(), CURLUPART_HOST, a.host.c_str(), 0) ||
        curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0))
        throw SmtpError(SmtpFailure::other, "Ungültiger Server: " + a.host + ":" + port);
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes libcurl fail when STARTTLS cannot be had, rather than go on in plain
    // text.
    if (!a.implicit_tls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    platform::curl_use_shared_trust(h);
    curl_easy_setopt(h, CURLOPT_USERNAME, a.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, a.password.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, a.timeout_s);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, a.timeout_s);
    // Less than 1 byte per second for timeout_s seconds ends the transfer. No option limits the
    // total time, so a large message may take longer than timeout_s.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, a.timeout_s);
    // libcurl calls the progress function only with NOPROGRESS off; cancelling depends on it.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
    // the debug stream goes to our callback only, never to standard error
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &x);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    x.cancelled = &a.cancelled;
    x.need_auth = !a.user.empty();
    return c;
}

// Named as the caller gave them: libcurl may rewrite an address in its RCPT line.
Delivery delivery(const Exchange& x, const std::vector<std::string>& given) {
    Delivery d;
    for (size_t i = 0; i < x.rcpts.size(); ++i) {
        // RCPT commands go out in the order of the list, so the index links a reply to its
        // address. Given a, b, b and the replies 250, 550, 550, a is accepted and b is listed once
        // as refused. Code 0, no reply seen, counts as refused here.
        const std::string& addr = i < given.size() ? given[i] : x.rcpts[i].first;
        if (accepted(x.rcpts[i].second))
            d.accepted.push_back(addr);
        else if (std::find(d.refused.begin(), d.refused.end(), addr) == d.refused.end())
            d.refused.push_back(addr);
    }
    return d;
}

[[noreturn]] void fail(CURLcode rc, const Exchange& x, const char* error,
                       const std::vector<std::string>& given = {}) {
    // Tested first because rc then says just that a callback aborted, not why.
    if (x.none_needed_abort)
        throw SmtpError(SmtpFailure::rcpt_refused, "Kein Empfänger angenommen.",
                        delivery(x, given).refused);
    const std::string text = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_LOGIN_DENIED || (x.auth_sent && x.auth_reply >= 400))
        throw SmtpError(SmtpFailure::login_refused, text);
    // Reached when libcurl itself stopped after the last refusal, before asking for the body. A
    // recipient still at code 0 clears the flag, so a connection lost between RCPT replies is
    // reported as `other`.
    bool all_refused = !x.rcpts.empty();
    for (const auto& [addr, code] : x.rcpts)
        if (code < 400) all_refused = false;
    if (all_refused) throw SmtpError(SmtpFailure::rcpt_refused, text, delivery(x, given).refused);
    throw SmtpError(SmtpFailure::other, text);
}

// no_auth_abort is set in read_body, so for login_test, which sends no body, auth_sent alone
// decides.
void check_auth(const SmtpAccount& a, const Exchange& x) {
    if ((!a.user.empty() && !x.auth_sent) || x.no_auth_abort)
        throw SmtpError(SmtpFailure::other, "Der Server bietet keine Anmeldung (AUTH) an.");
}

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

Delivery send(const SmtpAccount& a, std::string_view from,
              const std::vector<std::string>& recipients, std::string_view data, size_t needed) {
    // The addresses become part of SMTP command lines, where a line break would end the command
    // and begin another.
    bool bad = has_line_break(from) || recipients.empty();
    for (const auto& r : recipients) bad = bad || has_line_break(r);
    if (bad) throw SmtpError(SmtpFailure::other, "Ungültige Absender- oder Empfängeradresse.");
    Exchange x;
    x.data = data;
    x.needed = needed;
    char error[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURLU, CurlFree> url;
    const auto c = handle(a, x, error, url);
    CURL* h = c.get();
    std::unique_ptr<curl_slist, CurlFree> rcpt;
    for (const auto& r : recipients) {
        curl_slist* n = curl_slist_append(rcpt.get(), r.c_str());
        if (!n) throw SmtpError(SmtpFailure::other, "Kein Speicher");
        // The append returns the head of the list, the same pointer from the second call on; reset
        // without release would free the list just extended. If it fails, rcpt still owns the old
        // one.
        rcpt.release();
        rcpt.reset(n);
    }
    const std::string f(from);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, f.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    // without it libcurl gives up at the first refused recipient
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, read_body);
    curl_easy_setopt(h, CURLOPT_READDATA, &x);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    const CURLcode rc = curl_easy_perform(h);
    // Must come before fail, which would report this abort as a general callback error.
    if (x.no_auth_abort) check_auth(a, x);
    if (rc != CURLE_OK) fail(rc, x, error, recipients);
    check_auth(a, x);
    return delivery(x, recipients);
}

void login_test(const SmtpAccount& a) {
    Exchange x;
    char error[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURLU, CurlFree> url;
    const auto c = handle(a, x, error, url);
    // libcurl stops after connecting and logging in, so no MAIL or RCPT is sent and fail cannot
    // report refused recipients.
    curl_easy_setopt(c.get(), CURLOPT_CONNECT_ONLY, 1L);
    const CURLcode rc = curl_easy_perform(c.get());
    if (rc != CURLE_OK) fail(rc, x, error);
    check_auth(a, x);
    // libcurl logs in only with a user name: without one nothing was tested
    if (!x.auth_sent)
        throw SmtpError(SmtpFailure::other, "Keine Anmeldung gesendet (Benutzername leer).");
}

}  // namespace mailer
