#pragma once
// A small IMAP client over implicit TLS (OpenSSL): login, folder list, create, append. The
// server's certificate and host name are always verified (SNI sent). Every network wait is
// limited; LOGOUT goes out on every path once the connection is open.
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mailer {

struct ImapError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A tagged answer: "OK", "NO", "BAD", and the server's text after it.
struct ImapReply {
    std::string status;
    std::string text;
    bool ok() const { return status == "OK"; }
};

class ImapSession {
  public:
    // Connects with TLS from the first byte and reads the greeting. Throws ImapError.
    ImapSession(const std::string& host, int port, long timeout_s);
    // Says LOGOUT when still connected; never throws.
    ~ImapSession();
    ImapSession(const ImapSession&) = delete;
    ImapSession& operator=(const ImapSession&) = delete;

    // Throws ImapError with the server's text when the login is refused.
    void login(std::string_view user, std::string_view password);
    // The data of every untagged LIST answer (after "LIST "), raw bytes, in server order; a
    // folder name sent as a literal is spliced in as it came. The command's status is not
    // looked at.
    std::vector<std::string> list_all();
    // CREATE with `name` sent as given (an atom or a quoted string the caller made).
    ImapReply create(std::string_view name);
    // APPEND to `mailbox` (sent as given) with a flag list such as "(\\Seen)", the internal
    // date `when` in local time, and `message` (CRLF) as a synchronising literal.
    ImapReply append(std::string_view mailbox, std::string_view flags, std::time_t when,
                     std::string_view message);
    // LOGOUT and close; later calls throw.
    void logout();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// IMAP's date-time: "dd-Mon-yyyy hh:mm:ss +zzzz" in local time, English months.
std::string imap_date(std::time_t when);
// True when an argument cannot travel as a quoted string (line breaks, NUL, 8-bit bytes).
bool needs_literal(std::string_view s);

}  // namespace mailer
