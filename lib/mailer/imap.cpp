/*
 * Opens a TLS connection to an IMAP server and runs tagged commands over it, one at a time. A
 * command is built from pieces, sent through write_all and answered by lines that line() assembles
 * from a shared receive buffer, where bytes read ahead wait for the next call. The flag `open` is
 * set after the handshake; a failed read or write or a logout clears it, and commands then throw.
 * A server's NO or BAD comes back as a reply, which login alone turns into an exception.
 */
#include "lib/mailer/imap.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/platform/tls_trust.hpp"

namespace mailer {

namespace {

struct SslCtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};
struct AddrFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// Sole owner of a descriptor, with -1 meaning none; copying is off because two owners would close
// the same number twice.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Takes the oldest queued error and drops the rest, so a later failure cannot report a leftover;
// an empty queue yields the fallback.
std::string openssl_text(const char* fallback) {
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e) return fallback;
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

bool is_ip(const std::string& host) {
    unsigned char b[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), b) == 1 || inet_pton(AF_INET6, host.c_str(), b) == 1;
}

// A connected socket within `timeout_s`, blocking afterwards with read and write limits.
Fd connect_to(const std::string& host, int port, long timeout_s) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    const std::string p = std::to_string(port);
    if (port <= 0 || port > 65535) throw ImapError("Ungültiger Port: " + p);
    const int rc = getaddrinfo(host.c_str(), p.c_str(), &hints, &found);
    if (rc != 0) throw ImapError("Server „" + host + "“ nicht gefunden: " + gai_strerror(rc));
    std::unique_ptr<addrinfo, AddrFree> list(found);
    std::string last = "keine Adresse";
    // Addresses are tried in resolver order and the wait limit counts for each, so two silent ones
    // at 10 seconds take about 20. A `continue` closes the socket through Fd.
    for (addrinfo* a = found; a; a = a->ai_next) {
        Fd s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (s.fd < 0) continue;
        const int flags = fcntl(s.fd, F_GETFL);
        fcntl(s.fd, F_SETFL, flags | O_NONBLOCK);
        int err = 0;
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                pollfd pfd{s.fd, POLLOUT, 0};
                const int n = ::poll(&pfd, 1, static_cast<int>(timeout_s * 1000));
                if (n == 0) {
                    err = ETIMEDOUT;
                } else {
                    // Writability only says the attempt has ended; SO_ERROR tells how, and
                    // replaces EINPROGRESS with 0 on success.
                    socklen_t len = sizeof err;
                    getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
        }
        if (err != 0) {
            last = std::strerror(err);
            continue;
        }
        // Blocking mode must be back before TLS uses the socket: the limits below act on blocking
        // calls, and one that runs out shows up as EAGAIN, which fail() looks for.
        fcntl(s.fd, F_SETFL, flags);
        timeval tv{timeout_s, 0};
        setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        return s;
    }
    throw ImapError("Verbindung zu " + host + ":" + p + " fehlgeschlagen: " + last);
}

// Escapes quotes and backslashes, so a"b becomes "a\"b". Line breaks, NUL and 8-bit bytes must not
// come here; arg() sends those as literals.
std::string quoted(std::string_view s) {
    std::string r = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') r += '\\';
        r += c;
    }
    return r + '"';
}

}  // namespace

bool needs_literal(std::string_view s) {
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\r' || u == '\n' || u == 0 || u >= 0x80) return true;
    }
    return false;
}

std::string imap_date(std::time_t when) {
    static const char* const MONATE[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    localtime_r(&when, &t);
    const int off = static_cast<int>(t.tm_gmtoff / 60);
    // The sign is split off first because division and remainder would both keep it: -210 minutes
    // gives a = 210 and prints as -0330.
    const int a = off < 0 ? -off : off;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%s-%04d %02d:%02d:%02d %c%02d%02d", t.tm_mday,
                  MONATE[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                  off < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

struct ImapSession::Impl {
    // Members are destroyed in reverse order, so the SSL object goes before its context and the
    // socket closes last.
    Fd sock;
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
    std::unique_ptr<SSL, SslFree> ssl;
    std::string in;  // received, not yet taken
    int tag = 0;
    bool open = false;

    // A piece of a command: text as is, or an argument that goes as a synchronising literal.
    struct Piece {
        std::string text;
        bool literal = false;
    };

    void write_all(std::string_view data) {
        while (!data.empty()) {
            const int n = SSL_write(ssl.get(), data.data(), static_cast<int>(data.size()));
            if (n <= 0) fail("Senden an den Server fehlgeschlagen");
            data.remove_prefix(static_cast<size_t>(n));
        }
    }

    // Marks the session dead before throwing, which keeps the destructor from trying LOGOUT on a
    // broken connection.
    [[noreturn]] void fail(const char* what) {
        open = false;
        const std::string sys =
            errno == EAGAIN || errno == EWOULDBLOCK ? "Zeitüberschreitung" : openssl_text(what);
        // Equal texts mean the OpenSSL queue was empty and the fallback came back; it is then
        // printed once.
        throw ImapError(sys == what ? std::string(what) : std::string(what) + ": " + sys);
    }

    void fill() {
        char buf[16384];
        // An old EAGAIN left in errno would make fail() report a timeout.
        errno = 0;
        const int n = SSL_read(ssl.get(), buf, sizeof buf);
        if (n <= 0) fail("Verbindung vom Server beendet");
        in.append(buf, static_cast<size_t>(n));
    }

    std::string raw_line() {
        size_t p;
        while ((p = in.find("\r\n")) == std::string::npos) fill();
        std::string line = in.substr(0, p);
        in.erase(0, p + 2);
        return line;
    }

    // One response line with any literals it announces spliced in.
    std::string line() {
        std::string r = raw_line();
        // A line ending in {n} announces n raw bytes that may hold CRLF themselves, so they are
        // taken by count. `* LIST () "/" {3}` followed by a"b becomes `* LIST () "/" a"b`. The
        // loop repeats because the continuation can announce another literal.
        while (!r.empty() && r.back() == '}') {
            const size_t open_brace = r.rfind('{');
            if (open_brace == std::string::npos) break;
            const std::string digits = r.substr(open_brace + 1, r.size() - open_brace - 2);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
                digits.size() > 9)
                break;
            // At most nine digits get this far, so the value stays below 1000000000 and stoul
            // cannot overflow.
            const size_t n = std::stoul(digits);
            r.erase(open_brace);
            while (in.size() < n) fill();
            r += in.substr(0, n);
            in.erase(0, n);
            r += raw_line();
        }
        return r;
    }

    // Sends one tagged command and reads up to its tagged answer; untagged lines go to
    // `untagged`.
    ImapReply command(const std::vector<Piece>& pieces, std::vector<std::string>* untagged) {
        if (!open) throw ImapError("Keine Verbindung zum Server");
        // Tags run A1, A2 and so on; comparing with the trailing space keeps A1 from matching A10.
        const std::string t = "A" + std::to_string(++tag);
        std::string out = t + " ";
        for (const Piece& p : pieces) {
            if (!p.literal) {
                out += p.text;
                continue;
            }
            // The count is in bytes, so "Jürg" in UTF-8 goes as {5}. Everything so far must be
            // sent now, because the server has to answer "+" before the literal's bytes may
            // follow.
            out += "{" + std::to_string(p.text.size()) + "}\r\n";
            write_all(out);
            out.clear();
            while (true) {
                const std::string l = line();
                if (l.starts_with("+")) break;
                if (l.starts_with("* ")) {
                    if (untagged) untagged->push_back(l.substr(2));
                    continue;
                }
                // A tagged answer in place of "+" ends the command early; returning here leaves
                // the literal unsent, so a refused APPEND costs no message upload.
                if (l.starts_with(t + " ")) return reply(l.substr(t.size() + 1));
            }
            out += p.text;
        }
        out += "\r\n";
        write_all(out);
        while (true) {
            const std::string l = line();
            if (l.starts_with(t + " ")) return reply(l.substr(t.size() + 1));
            if (l.starts_with("* ") && untagged) untagged->push_back(l.substr(2));
        }
    }

    // Splits "NO Mailbox exists" into "NO" and "Mailbox exists"; without a space the whole rest is
    // the status and the text stays empty.
    static ImapReply reply(const std::string& rest) {
        const size_t sp = rest.find(' ');
        return {rest.substr(0, sp), sp == std::string::npos ? "" : rest.substr(sp + 1)};
    }

    static Piece arg(std::string_view s) {
        return needs_literal(s) ? Piece{std::string(s), true} : Piece{quoted(s), false};
    }
};

ImapSession::ImapSession(const std::string& host, int port, long timeout_s)
    : impl_(std::make_unique<Impl>()) {
    Impl& x = *impl_;
    ERR_clear_error();
    x.ctx.reset(SSL_CTX_new(TLS_client_method()));
    if (!x.ctx) throw ImapError(openssl_text("TLS nicht verfügbar"));
    if (!platform::use_shared_trust(x.ctx.get()))
        throw ImapError("Zertifikatsdatei nicht lesbar: " + platform::extra_ca_file());
    SSL_CTX_set_verify(x.ctx.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_min_proto_version(x.ctx.get(), TLS1_2_VERSION);

    x.sock = connect_to(host, port, timeout_s);
    x.ssl.reset(SSL_new(x.ctx.get()));
    if (!x.ssl) throw ImapError(openssl_text("TLS nicht verfügbar"));
    // SNI carries names only, so an address is matched against the certificate's IP entries
    // instead. Either check must be set before the handshake, which enforces it.
    if (is_ip(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(x.ssl.get()), host.c_str());
    } else {
        SSL_set_tlsext_host_name(x.ssl.get(), host.c_str());
        SSL_set1_host(x.ssl.get(), host.c_str());
    }
    SSL_set_fd(x.ssl.get(), x.sock.fd);
    errno = 0;
    if (SSL_connect(x.ssl.get()) != 1) {
        const long v = SSL_get_verify_result(x.ssl.get());
        if (v != X509_V_OK)
            throw ImapError(std::string("Zertifikat nicht vertrauenswürdig: ") +
                            X509_verify_cert_error_string(v));
        x.fail("TLS-Verbindung fehlgeschlagen");
    }
    x.open = true;
    const std::string greeting = x.line();
    if (!greeting.starts_with("* OK") && !greeting.starts_with("* PREAUTH")) {
        x.open = false;
        throw ImapError("Unerwartete Begrüßung: " + greeting);
    }
}

ImapSession::~ImapSession() {
    try {
        // Exceptions must not leave a destructor. After an explicit logout `open` is false, so
        // LOGOUT is not sent twice.
        if (impl_ && impl_->open) logout();
    } catch (...) {
    }
}

void ImapSession::login(std::string_view user, std::string_view password) {
    const ImapReply r = impl_->command(
        {{"LOGIN ", false}, Impl::arg(user), {" ", false}, Impl::arg(password)}, nullptr);
    if (!r.ok()) throw ImapError(r.text.empty() ? r.status : r.text);
}

std::vector<std::string> ImapSession::list_all() {
    std::vector<std::string> untagged, r;
    impl_->command({{"LIST \"\" \"*\"", false}}, &untagged);
    // Other untagged data may arrive in between and is skipped; `LIST () "/" INBOX` is kept as `()
    // "/" INBOX`.
    for (auto& l : untagged)
        if (l.starts_with("LIST ")) r.push_back(l.substr(5));
    return r;
}

ImapReply ImapSession::create(std::string_view name) {
    return impl_->command({{"CREATE " + std::string(name), false}}, nullptr);
}

ImapReply ImapSession::append(std::string_view mailbox, std::string_view flags, std::time_t when,
                              std::string_view message) {
    // The message goes as a literal whatever its bytes, so the server can answer before the upload
    // starts; command() adds the CRLF that ends the whole command after it.
    return impl_->command({{"APPEND " + std::string(mailbox) + " " + std::string(flags) + " \"" +
                                imap_date(when) + "\" ",
                            false},
                           {std::string(message), true}},
                          nullptr);
}

void ImapSession::logout() {
    Impl& x = *impl_;
    if (!x.open) throw ImapError("Keine Verbindung zum Server");
    try {
        x.command({{"LOGOUT", false}}, nullptr);
    } catch (const ImapError&) {
        // the server may close right after its BYE
    }
    x.open = false;
    SSL_shutdown(x.ssl.get());
}

}  // namespace mailer
