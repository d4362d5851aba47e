/*
 * Turns a mail into a draft file on disk and has the desktop open it. oeffnen runs per_eml and
 * turns its expected failures into a German message. per_eml checks the header values and builds
 * the whole message in memory before it touches the disk; then eml_ordner clears old drafts,
 * schreiben creates the new file, and a mail program is started on it. The draft is left in place
 * when the call ends, because the mail program reads it in its own time; a later call removes it
 * once it is old enough.
 */
#include "mail/outlook.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/fehler.hpp"
#include "lib/mailer/message.hpp"
#include "lib/platform/clock.hpp"
#include "lib/platform/log.hpp"
#include "lib/platform/process.hpp"

namespace outlook {

namespace fs = std::filesystem;

namespace {

// 48 * 3600 = 172800. The comparison in eml_ordner is strict, so a file of exactly this age stays.
constexpr double ALTER_SEK = 172800;

// The opener ended with a failure of its own.
struct OeffnerFehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A CR or LF inside a value could end its header early and start another one. The exception is
// neither of the two types oeffnen catches, so it reaches the caller unwrapped.
void ohne_umbruch(std::string_view kopf, std::string_view wert) {
    if (wert.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("header " + std::string(kopf) + " holds a line break");
}

// Local time as eight digits, an underscore and six digits: 15 characters plus the terminator,
// well within buf. localtime_r fills the local tm, so concurrent calls do not share a buffer.
std::string zeitstempel() {
    const std::time_t t = std::chrono::system_clock::to_time_t(platform::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
    return buf;
}

// Creates the draft under a name no other draft has; a second one in the same second gets
// "_2" and so on, so no file a mail client may be reading is replaced.
fs::path schreiben(const fs::path& ordner, const std::string& inhalt) {
    const std::string stamm = "Entwurf_" + zeitstempel();
    for (int n = 1;; ++n) {
        const fs::path p = ordner / (stamm + (n == 1 ? "" : "_" + std::to_string(n)) + ".eml");
        // O_EXCL makes the test for an existing file and its creation one step, so two processes
        // cannot both get the same name. Mode 0600 keeps the mail readable for its owner only.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::system_error(errno, std::generic_category(), p.string());
        }
        // write may take fewer bytes than asked for, so the loop continues from the count reached
        // so far.
        size_t fertig = 0;
        while (fertig < inhalt.size()) {
            const ssize_t k = ::write(fd, inhalt.data() + fertig, inhalt.size() - fertig);
            if (k < 0) {
                // close can overwrite errno, so the cause of the failed write is kept first.
                const int e = errno;
                ::close(fd);
                throw std::system_error(e, std::generic_category(), p.string());
            }
            fertig += static_cast<size_t>(k);
        }
        // Some file systems report a failed write only on close; checking it keeps an incomplete
        // draft from being opened.
        if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), p.string());
        return p;
    }
}

// Waits a limited time so that an opener failing at once is reported, while one that keeps running
// does not hold up the caller. A missing xdg-open becomes ENOENT and so takes the system_error
// path in oeffnen.
void mit_handler_oeffnen(const fs::path& datei) {
    const auto oeffner = platform::find_on_path("xdg-open");
    if (!oeffner) throw std::system_error(ENOENT, std::generic_category());
    platform::Child c = platform::spawn({oeffner->string(), datei.string()});
    if (!c.wait_for(OEFFNER_WARTEN_SEK)) return;  // still running: started
    const int status = c.wait();
    if (status != 0) throw OeffnerFehler("xdg-open endete mit Status " + std::to_string(status));
}

// Makes sure ORDNER exists and removes its files older than 48 hours (sub-folders stay).
const fs::path& eml_ordner() {
    const fs::path& o = ORDNER();
    fs::create_directories(o);
    const auto jetzt = platform::now();
    for (const auto& e : fs::directory_iterator(o)) {
        std::error_code ec;
        // An entry that can't be examined, for instance because another process has just deleted
        // it, is skipped; cleaning up must not stop the new draft. For the same reason the result
        // of remove is ignored.
        if (e.is_directory(ec) || ec) continue;
        const auto zeit = e.last_write_time(ec);
        if (ec) continue;
        // File times use their own clock, whose epoch may differ from the system clock's, so they
        // are converted before subtracting.
        const auto alter = jetzt - std::chrono::file_clock::to_sys(zeit);
        if (std::chrono::duration<double>(alter).count() > ALTER_SEK) fs::remove(e.path(), ec);
    }
    return o;
}

// Builds, writes and opens the draft; its full path. Throws whatever fails.
fs::path per_eml(std::string_view an, std::string_view betreff, std::string_view text,
                 const std::vector<Anhang>& anhaenge, std::string_view absender) {
    ohne_umbruch("From", absender);
    ohne_umbruch("To", an);
    ohne_umbruch("Subject", betreff);
    mailer::Message m;
    if (!absender.empty()) m.add_addresses("From", absender);
    m.add_addresses("To", an);
    m.add_text("Subject", betreff);
    m.add_date();
    m.add_text("X-Unsent", "1");
    std::vector<mailer::Attachment> teile;
    for (const auto& [name, bytes] : anhaenge) teile.push_back({name, bytes, "application", "pdf"});
    m.set_mixed(text, teile);
    const std::string inhalt = m.serialize(false);

    // eml_ordner runs first as the argument, so the folder exists by the time schreiben opens a
    // file in it.
    const fs::path datei = schreiben(eml_ordner(), inhalt);
    if (const auto exe = outlook_exe()) {
        platform::spawn({exe->string(), "/eml", datei.string()});
    } else {
        mit_handler_oeffnen(datei);
    }
    return datei;
}

}  // namespace

// The static is initialised once, even with concurrent first calls, and the reference stays valid
// until the program ends. A later change of the temporary folder setting has no effect.
const fs::path& ORDNER() {
    static const fs::path ordner = fs::temp_directory_path() / "Tavelund_Outlook";
    return ordner;
}

// The empty result sends per_eml to mit_handler_oeffnen.
std::optional<fs::path> outlook_exe() {
    return std::nullopt;
}

std::string oeffnen(std::string_view an, std::string_view betreff, std::string_view text,
                    const std::vector<Anhang>& anhaenge, std::string_view absender) {
    const auto start = std::chrono::steady_clock::now();
    try {
        per_eml(an, betreff, text, anhaenge, absender);
    } catch (const std::system_error& e) {
        // Both caught types derive from runtime_error but not from each other, so the order of the
        // handlers does not matter. File system exceptions arrive here too, and only the text of
        // their error code goes into the message; the path remains in the nested exception.
        std::throw_with_nested(
            Fehler("Outlook konnte nicht geöffnet werden: " + e.code().message()));
    } catch (const OeffnerFehler& e) {
        std::throw_with_nested(
            Fehler(std::string("Outlook konnte nicht geöffnet werden: ") + e.what()));
    }
    char zeile[80];
    std::snprintf(zeile, sizeof zeile, "Outlook: Entwurf als .eml übergeben (%.1f s)",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    logging::info(zeile);
    return "eml";
}

}  // namespace outlook
