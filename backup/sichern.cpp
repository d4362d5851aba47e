/*
 * Carries out one backup run into an existing target folder. Under the global lock, sichern first
 * clears temporary files of killed runs, then takes one database image that feeds both the copy in
 * "Daten" and the program archive, and finally mirrors the receipts. Database and program are
 * skipped when their fingerprint matches the remembered one or, failing that, the state found on
 * disk. Fingerprints are remembered only after the writing has succeeded, so a run that throws is
 * tried again in full next time.
 */
#include "backup/sichern.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "backup/bausteine.hpp"
#include "backup/zeitgeber.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/platform/sha256.hpp"
#include "lib/text/unicode.hpp"
#include "lib/zip/writer.hpp"

namespace sicherung {

// Gives a copy, so nothing refers into the map once the lock is released. An unknown key reads as
// "", which datenbank_sichern takes as "nothing remembered yet".
std::string Merken::get(const std::string& key) const {
    std::lock_guard lock(m_);
    const auto it = werte_.find(key);
    return it == werte_.end() ? std::string() : it->second;
}

void Merken::set(const std::string& key, std::string value) {
    std::lock_guard lock(m_);
    werte_[key] = std::move(value);
}

void Merken::clear() {
    std::lock_guard lock(m_);
    werte_.clear();
}

namespace {

const std::string SEP(1, fs::path::preferred_separator);

// Backup files hold the whole database, mail passwords included: owner-only.
void schreiben(const fs::path& p, std::string_view inhalt) {
    platform::write_file_atomic(p, inhalt);
    ::chmod(p.c_str(), 0600);
}

// Makes one level only and accepts a folder that already exists. If the target itself has vanished
// meanwhile, this throws instead of building a new target elsewhere.
void ordner_anlegen(const fs::path& p) {
    fs::create_directory(p);
}

// The names carry their time as YYYY-mm-dd_HHMMSS, so the greatest name is taken as the newest. A
// second copy of the same second also sorts later: "…_101500_2.db" beats "…_101500.db" because '_'
// follows '.' in byte order.
std::optional<std::string> neueste(const fs::path& ordner, std::string_view praefix) {
    std::optional<std::string> best;
    for (const auto& e : fs::directory_iterator(ordner)) {
        const std::string n = e.path().filename().string();
        if (n.compare(0, praefix.size(), praefix) == 0 && (!best || n > *best)) best = n;
    }
    return best;
}

std::string freier_name(const fs::path& daten, const std::string& zeit) {
    std::string name = "buchungen_" + zeit + ".db";
    // Two changed images within one second must not share a name, or the later would replace the
    // earlier: if "…_101500.db" exists, "…_101500_2.db" is tried, then "_3".
    for (int k = 2; fs::exists(daten / name); ++k)
        name = "buchungen_" + zeit + "_" + std::to_string(k) + ".db";
    return name;
}

std::string datenbank_sichern(const fs::path& ziel, std::string_view bytes, const std::string& zeit,
                              Merken& merken) {
    const std::string pruef = platform::sha256_hex(bytes);
    const fs::path daten = ziel / "Daten";
    ordner_anlegen(daten);
    std::string eintrag;
    const std::string gemerkt = merken.get("db");
    if (gemerkt != pruef) {
        bool geaendert = true;
        // Only with nothing remembered, as after a program start or a clear(), is the newest copy
        // on disk hashed. A remembered but different fingerprint already proves a change. Without
        // any copy in the folder, `geaendert` stays true.
        if (gemerkt.empty())
            if (const auto letzte = neueste(daten, "buchungen_"))
                geaendert = platform::sha256_file_hex(daten / *letzte) != pruef;
        if (geaendert) {
            const std::string name = freier_name(daten, zeit);
            schreiben(daten / name, bytes);
            eintrag = "Daten" + SEP + name;
            // Pruning follows the write, so the new copy counts among the 200: with 200 present,
            // the write makes 201 and the oldest name goes.
            aufraeumen(daten, "buchungen_", 200);
        }
    }
    // Also set when the copy on disk already matched, which spares the next run from hashing that
    // file again.
    merken.set("db", pruef);
    return eintrag;
}

// A missing file gives "", which never equals a 16-digit fingerprint and so leads to a new
// archive. Stripping lets a trailing line break in the file not count as a change.
std::string letzter_stand(const fs::path& datei) {
    std::error_code ec;
    if (!fs::exists(datei, ec)) return "";
    return text::stripped(datei_lesen(datei));
}

std::string programm_sichern(const fs::path& ziel, const fs::path& base, std::string_view bytes,
                             const std::string& zeit, const std::vector<fs::path>& ohne,
                             Merken& merken) {
    const std::string stand = programm_stand(base, ohne);
    const fs::path programm = ziel / "Programm";
    ordner_anlegen(programm);
    std::string eintrag;
    if (merken.get("programm") != stand && letzter_stand(programm / "letzter_stand.txt") != stand) {
        // deflate level 1: the database dominates, and speed matters more than size
        archive::Writer zip(1);
        const fs::path b = base;
        for (const fs::path& p : programm_dateien(base, ohne))
            zip.add("tavelund/" + p.lexically_relative(b).generic_string(), datei_lesen(p));
        // A view without a copy: the bytes belong to the image held by sichern, which outlives
        // this archive.
        zip.add_view("tavelund/buchungen.db", bytes);
        const std::string name = "Programm_" + zeit + ".zip";
        schreiben(programm / name, zip.finish());
        // Written after the archive: if building or writing the zip throws, the file still names
        // the old state and the next run archives again.
        schreiben(programm / "letzter_stand.txt", stand);
        eintrag = "Programm" + SEP + name;
        aufraeumen(programm, "Programm_", 50);
    }
    merken.set("programm", stand);
    return eintrag;
}

// Copies receipts that are missing or differ in size; a file that fails is left for the
// next run.
size_t belege_spiegeln(const fs::path& quelle, const fs::path& ziel) {
    std::error_code ec;
    if (!fs::is_directory(quelle, ec)) return 0;
    size_t anzahl = 0;
    // An unreadable or missing folder sets `ec` and ends the walk quietly; the count so far still
    // stands.
    fs::recursive_directory_iterator it(quelle, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator ende; !ec && it != ende; it.increment(ec)) {
        // The try block sits inside the loop, so one locked or vanished receipt costs only itself.
        // File-system errors derive from std::system_error and are caught too.
        try {
            if (!it->is_regular_file()) continue;
            // Keeps the sub-folders: "belege/2024/a.pdf" becomes "Belege/2024/a.pdf". Receipts
            // deleted at the source stay in the mirror.
            const fs::path nach = ziel / it->path().lexically_relative(quelle);
            std::error_code e;
            if (fs::exists(nach, e) && fs::file_size(nach) == fs::file_size(it->path())) continue;
            fs::create_directories(nach.parent_path());
            platform::write_file_atomic(nach, datei_lesen(it->path()));
            ++anzahl;
        } catch (const std::system_error&) {
        }
    }
    return anzahl;
}

bool beginnt(std::string_view s, std::string_view praefix) {
    return s.compare(0, praefix.size(), praefix) == 0;
}

// Temporary files of a run killed while writing: never renamed, so no pruning by name ever
// reaches them. Only those of our own backup files go; anything else in the folder stays.
void reste_entfernen(const fs::path& ziel, const fs::path& belege) {
    const auto eigene = [](const fs::path& ordner, const auto& unser) {
        std::error_code ec;
        fs::directory_iterator it(ordner, ec), ende;
        for (; !ec && it != ende; it.increment(ec)) {
            // Gives the name the temporary file was meant to get, or nothing for an ordinary file;
            // the predicate then judges that final name.
            const auto name = platform::atomic_temp_target(it->path().filename().string());
            std::error_code e;
            if (name && unser(*name) && it->is_regular_file(e)) fs::remove(it->path(), e);
        }
    };
    eigene(ziel / "Daten", [](const std::string& n) { return beginnt(n, "buchungen_"); });
    eigene(ziel / "Programm", [](const std::string& n) {
        return beginnt(n, "Programm_") || n == "letzter_stand.txt";
    });
    // a mirrored receipt's temporary file: its receipt lies at the same place in the source
    const fs::path spiegel = ziel / "Belege";
    std::error_code ec;
    fs::recursive_directory_iterator it(spiegel, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator ende; !ec && it != ende; it.increment(ec)) {
        const auto name = platform::atomic_temp_target(it->path().filename().string());
        if (!name) continue;
        std::error_code e;
        // For a leftover of "a.pdf" in "Belege/2024" this is "belege/2024/a.pdf". Without such a
        // receipt the file is not known to be ours and stays.
        const fs::path quelle =
            belege / it->path().parent_path().lexically_relative(spiegel) / *name;
        if (it->is_regular_file(e) && fs::is_regular_file(quelle, e)) fs::remove(it->path(), e);
    }
}

// The run's own output, which the program walk must not take when `ziel` lies inside the
// program folder.
std::vector<fs::path> eigene_ausgabe(const fs::path& ziel) {
    std::vector<fs::path> out;
    for (const char* n : {"Daten", "Programm", "Belege", "Sicherungsprotokoll.txt"}) {
        std::error_code ec;
        // Weakly canonical because on a first run these entries do not exist yet, while the
        // program walk compares canonical paths.
        const fs::path k = fs::weakly_canonical(ziel / n, ec);
        if (!ec) out.push_back(k);
    }
    return out;
}

}  // namespace

std::vector<std::string> sichern(const fs::path& ziel, const fs::path& db_pfad,
                                 const fs::path& base, std::string_view grund, Merken* merken) {
    std::error_code ec;
    if (ziel.empty() || !fs::is_directory(ziel, ec)) return {};
    Merken frisch;
    // Without a caller's Merken an empty one serves this run alone, so both comparisons fall back
    // to what lies in the target.
    Merken& m = merken ? *merken : frisch;
    std::vector<std::string> neu;

    // Taken before the time is read, so a run that had to wait gets its own later time in its
    // names. It also covers reste_entfernen, which would otherwise delete the temporary file
    // another run is just writing.
    const std::lock_guard lock(sperre);
    const std::string zeit = ortszeit(platform::now(), "%Y-%m-%d_%H%M%S");
    const fs::path belege = fs::absolute(db_pfad).parent_path() / "belege";
    reste_entfernen(ziel, belege);
    const sql::Image bild = db_bytes(db_pfad);
    const std::string_view bytes = bild.bytes();
    if (auto e = datenbank_sichern(ziel, bytes, zeit, m); !e.empty()) neu.push_back(std::move(e));
    if (auto e = programm_sichern(ziel, base, bytes, zeit, eigene_ausgabe(ziel), m); !e.empty())
        neu.push_back(std::move(e));
    if (const size_t n = belege_spiegeln(belege, ziel / "Belege"))
        neu.push_back("Belege (" + std::to_string(n) + " Datei" + (n == 1 ? "" : "en") + ")");

    // A run that wrote nothing leaves no protocol line, so the newest line tells of the last run
    // that changed something, such as "von Hand: Daten/buchungen_….db, Belege (1 Datei)".
    if (!neu.empty()) {
        std::string text = grund.empty() ? "Sicherung" : std::string(grund);
        text += ": ";
        for (size_t i = 0; i < neu.size(); ++i) text += (i ? ", " : "") + neu[i];
        protokoll(ziel, text);
    }
    return neu;
}

}  // namespace sicherung
