#pragma once
// One backup run: database snapshot, program archive, receipts mirror, protocol line.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sicherung {

// Fingerprints remembered between runs ("db", "programm"); each access is atomic.
class Merken {
  public:
    std::string get(const std::string& key) const;
    void set(const std::string& key, std::string value);
    void clear();

  private:
    mutable std::mutex m_;
    std::map<std::string, std::string> werte_;
};

// Writes what changed into the existing folder `ziel` and returns what it wrote
// ("Daten/…", "Programm/…", "Belege (n Dateien)"); an empty or missing `ziel` gives an empty
// list and touches nothing. Errors of the snapshot and the archive reach the caller.
std::vector<std::string> sichern(const std::filesystem::path& ziel,
                                 const std::filesystem::path& db_pfad,
                                 const std::filesystem::path& base, std::string_view grund = "",
                                 Merken* merken = nullptr);

}  // namespace sicherung
