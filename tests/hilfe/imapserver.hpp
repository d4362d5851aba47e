#pragma once
// A real IMAP server (dovecot) on loopback for tests: implicit TLS with the run's test
// authority, one user (default "landlord") with the password "geheim" and a maildir in a folder of
// its own. Folders are made at start; a folder may carry the special-use flag \Sent.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/port.hpp"

namespace testhilfe {

struct ImapOrdner {
    std::string name;
    bool gesendet_flag = false;
};

struct ImapServer {
    std::filesystem::path ordner = temp_ordner("imap");
    std::string benutzer;
    int port = 0;

    explicit ImapServer(const TestCa& ca, const std::vector<ImapOrdner>& ordner_liste = {},
                        std::string benutzer_ = "landlord")
        : benutzer(std::move(benutzer_)) {
        namespace fs = std::filesystem;
        fs::permissions(ordner, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        fs::copy_file(ca.ordner / "cert.pem", ordner / "cert.pem");
        fs::copy_file(ca.ordner / "key.pem", ordner / "key.pem");
        fs::permissions(ordner / "key.pem", fs::perms::owner_read | fs::perms::owner_write);
        const std::string d = ordner.string();
        // as root dovecot needs its own users; otherwise everything runs as the caller
        const bool root = ::getuid() == 0;
        const std::string uid = root ? "65534" : std::to_string(::getuid());
        const std::string gid = root ? "65534" : std::to_string(::getgid());
        std::string ich = "dovecot", login = "dovenull";
        if (!root) {
            const passwd* pw = ::getpwuid(::getuid());
            ich = login = pw ? pw->pw_name : "nobody";
        }
        fs::create_directories(ordner / "mail" / "landlord");
        std::ofstream(ordner / "passwd") << benutzer << ":{PLAIN}geheim:" << uid << ":" << gid
                                         << "::" << d << "/mail/landlord\n";
        if (root) sh("chown -R 65534:65534 " + d + "/mail");
        port = freier_port();
        std::string postfaecher;
        for (const auto& o : ordner_liste)
            postfaecher += "    mailbox \"" + o.name + "\" {\n      auto = create\n" +
                           (o.gesendet_flag ? "      special_use = \\Sent\n" : "") + "    }\n";
        std::ofstream(ordner / "dovecot.conf")
            << "protocols = imap\nlisten = 127.0.0.1\nbase_dir = " << d << "/run\nstate_dir = " << d
            << "/run\nlog_path = " << d << "/dovecot.log\nssl = required\nssl_cert = <" << d
            << "/cert.pem\nssl_key = <" << d
            << "/key.pem\ndisable_plaintext_auth = yes\nmail_location = maildir:~/Maildir\n"
            << "default_internal_user = " << ich << "\ndefault_login_user = " << login
            << "\npassdb {\n  driver = passwd-file\n  args = " << d
            << "/passwd\n}\nuserdb {\n  driver = passwd-file\n  args = " << d
            << "/passwd\n}\nservice imap-login {\n  inet_listener imap {\n    port = 0\n  }\n"
            << "  inet_listener imaps {\n    port = " << port << "\n    ssl = yes\n  }\n}\n"
            << "namespace inbox {\n  inbox = yes\n  separator = .\n"
            << postfaecher << "}\n";
        // In the foreground as our child, killed by the kernel when the test process dies
        // (an aborted test runs no destructor), and away from the test runner's output.
        platform::SpawnOptions opt;
        opt.null_stdio = true;
        prozess_.emplace(platform::spawn({"/usr/bin/setpriv", "--pdeathsig", "KILL",
                                          "/usr/sbin/dovecot", "-F", "-c", d + "/dovecot.conf"},
                                         opt));
        warten_auf_port();
    }
    ~ImapServer() {
        if (prozess_) {
            platform::send_signal(prozess_->pid(), SIGTERM);
            prozess_->wait();
        }
        std::filesystem::remove_all(ordner);
    }
    ImapServer(const ImapServer&) = delete;
    ImapServer& operator=(const ImapServer&) = delete;

    // Output of a doveadm command for the user, e.g.
    // doveadm("fetch", "'flags text' mailbox Sent all").
    std::string doveadm(const std::string& befehl, const std::string& rest) const {
        const std::string cmd = "/usr/bin/doveadm -c " + ordner.string() + "/dovecot.conf " +
                                befehl + " -u '" + benutzer + "' " + rest + " 2>&1";
        std::string aus;
        if (FILE* f = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) aus.append(buf, n);
            ::pclose(f);
        }
        return aus;
    }

  private:
    std::optional<platform::Child> prozess_;

    void warten_auf_port() {
        for (int i = 0; i < 6000; ++i) {
            if (!prozess_->running()) {
                ADD_FAILURE() << "dovecot ended at start, see " << ordner << "/dovecot.log";
                return;
            }
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            if (ok) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "dovecot never listened on " << port;
    }
};

}  // namespace testhilfe
