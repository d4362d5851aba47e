/*
 * Keeps a marker in the data folder that names the PC working there, so that a second PC sharing
 * the folder is warned before it opens. sperre_holen() reads the marker, asks the user when it is
 * fresh and from another PC, then writes its own and starts a detached thread that renews it.
 * sperre_freigeben() stops that thread through the shared event and deletes the marker if it still
 * names this PC.
 */
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "launcher/datenort.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/platform/clock.hpp"
#include "lib/platform/event.hpp"
#include "lib/platform/read_file.hpp"

namespace datenort {

namespace fs = std::filesystem;

namespace {

// Three times PULS_SEK, so one late or lost renewal does not make a running PC look gone. A marker
// aged 179 s still warns, one aged 180 s does not.
constexpr double FRISCH_SEK = 180;

// Stop signal of the refresh thread.
using Stopp = platform::Event;

// At most one marker and one refresh thread per process.
struct Lauf {
    // Shared with the detached thread, so the event stays alive until that thread has left its
    // wait.
    std::shared_ptr<Stopp> stop;
};
Lauf laufender_puls;

constexpr double PULS_SEK = 60;

double jetzt() {
    return platform::wall_seconds();
}

std::optional<nlohmann::json> lesen(const fs::path& datei) {
    const std::optional<std::string> text = platform::read_file(datei);
    if (!text) return std::nullopt;
    // The false turns parse exceptions off: an empty or half-synchronised marker comes back as
    // discarded and counts as no marker.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// "zeit" as a number: missing counts as 0, a number or numeric text as its value.
std::optional<double> zeit_von(const nlohmann::json& j) {
    if (!j.contains("zeit")) return 0.0;
    const auto& z = j["zeit"];
    if (z.is_number()) return z.get<double>();
    if (z.is_string()) {
        const std::string s = z.get<std::string>();
        char* ende = nullptr;
        const double d = std::strtod(s.c_str(), &ende);
        // "12.5" followed by blanks gives 12.5; "12x", "inf" and an empty text give nothing, and
        // such a marker holds nobody up.
        if (ende != s.c_str() && std::isfinite(d)) {
            while (*ende == ' ' || *ende == '\t' || *ende == '\n' || *ende == '\r') ++ende;
            if (*ende == '\0') return d;
        }
    }
    return std::nullopt;
}

std::string pc_von(const nlohmann::json& j) {
    if (!j.contains("pc") || !j["pc"].is_string()) return {};
    return j["pc"].get<std::string>();
}

// Writes this PC's marker with the current time. Never fails.
void schreiben(const fs::path& ordner_) {
    nlohmann::ordered_json j;
    j["pc"] = rechnername();
    j["zeit"] = jetzt();
    // ", " and ": " between members, non-ASCII as \u escapes
    std::string text = j.dump(-1, ' ', true);
    std::string schoen;
    // Separators get their blank outside of strings only; escape keeps a \" inside a value from
    // being taken for its end.
    bool in_text = false;
    bool escape = false;
    for (const char c : text) {
        schoen += c;
        if (escape) {
            escape = false;
        } else if (in_text && c == '\\') {
            escape = true;
        } else if (c == '"') {
            in_text = !in_text;
        } else if (!in_text && (c == ',' || c == ':')) {
            schoen += ' ';
        }
    }
    // whole or not at all: another PC reads the marker through a sync folder
    try {
        platform::write_file_atomic(ordner_ / SPERRE, schoen);
    } catch (const std::system_error&) {
    }
}

void puls(std::shared_ptr<Stopp> stop, fs::path ordner_) {
    while (!stop->wait(PULS_SEK)) schreiben(ordner_);
}

}  // namespace

std::string rechnername() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

bool sperre_holen(const fs::path& ordner_) {
    const fs::path datei = ordner_ / SPERRE;
    if (const auto j = lesen(datei)) {
        const std::string pc = pc_von(*j);
        const auto zeit = zeit_von(*j);
        // This PC's own marker, left by a crash for instance, is taken over without asking. A time
        // ahead of the local clock gives a negative age and counts as fresh.
        if (zeit && !pc.empty() && pc != rechnername() && jetzt() - *zeit < FRISCH_SEK) {
            const bool ja = meldung(
                "Merinta ist gerade auf dem PC „" + pc +
                    "“ geöffnet.\n\nWenn beide PCs gleichzeitig arbeiten, können Änderungen "
                    "verloren gehen. Bitte Merinta dort zuerst beenden.\n\nTrotzdem hier öffnen?",
                true);
            if (!ja) return false;
        }
    }
    schreiben(ordner_);
    laufender_puls.stop = std::make_shared<Stopp>();
    std::thread(puls, laufender_puls.stop, ordner_).detach();
    return true;
}

void sperre_freigeben(const fs::path& ordner_) {
    try {
        if (laufender_puls.stop) laufender_puls.stop->set();
        const auto j = lesen(ordner_ / SPERRE);
        // If another PC has taken the folder over meanwhile, its marker stays. The empty check
        // matters because a marker without a name would otherwise match a PC whose name cannot be
        // read.
        if (j && pc_von(*j) == rechnername() && !rechnername().empty()) {
            std::error_code ec;
            fs::remove(ordner_ / SPERRE, ec);
        }
    } catch (...) {
    }
}

}  // namespace datenort
