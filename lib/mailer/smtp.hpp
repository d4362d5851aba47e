#pragma once
// Sending one message over SMTP (libcurl), always encrypted: implicit TLS or STARTTLS; the
// server's certificate and name are always verified.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mailer {

struct SmtpAccount {
    std::string host;
    int port = 587;
    // TLS from the first byte (port 465 by custom); else STARTTLS, which must be offered.
    bool implicit_tls = false;
    std::string user;
    std::string password;
    // Limit for connecting, for each server reply and for a stalled transfer.
    long timeout_s = 30;
    // Asked now and then while the exchange runs; true gives up at once.
    std::function<bool()> cancelled;
};

enum class SmtpFailure {
    login_refused,  // the server refused the credentials
    rcpt_refused,   // no needed recipient was accepted (`refused` lists the refused ones)
    other,          // anything else: network, TLS, a reply, no STARTTLS or AUTH offered
};

struct SmtpError : std::runtime_error {
    SmtpFailure kind;
    std::vector<std::string> refused;
    SmtpError(SmtpFailure k, const std::string& text, std::vector<std::string> r = {})
        : std::runtime_error(text), kind(k), refused(std::move(r)) {}
};

// What the server answered to the recipients of a message it took.
struct Delivery {
    std::vector<std::string> accepted;  // in the order given, a repeated address each time
    std::vector<std::string> refused;   // each address once, in the order given
};

// Logs in and sends `data` (the serialized message, CRLF) from `from` to `recipients`. Unless
// one of the first `needed` recipients (all by default) is accepted, the message is not
// transmitted and rcpt_refused is thrown, `refused` naming every refused address; the others
// are copies whose acceptance alone does not count. Throws SmtpError.
Delivery send(const SmtpAccount& account, std::string_view from,
              const std::vector<std::string>& recipients, std::string_view data,
              size_t needed = SIZE_MAX);

// Connects (greeting, EHLO, TLS, AUTH) and says QUIT: the credentials work. Throws SmtpError.
void login_test(const SmtpAccount& account);

}  // namespace mailer
