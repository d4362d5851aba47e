#pragma once
// The core with the interface layer on a fresh data folder, served on a loopback port, and
// a dictionary folder of the tests' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "language/ui_texte.hpp"

namespace ui_test {

// Port of the running server (Host guard on).
int port();
// Stores the interface language directly in the settings.
void sprache_setzen(const std::string& l);
// The program's own dictionary folder.
std::filesystem::path echte_woerterbuecher();

// A dictionary folder written by the test; the program's folder is back after the test.
class EigeneWoerterbuecher : public ::testing::Test {
  protected:
    std::filesystem::path ordner;
    void SetUp() override;
    void TearDown() override;
    // Writes a file of the folder and forgets the dictionaries loaded so far.
    void schreiben(const std::string& name, const std::string& inhalt);
};

// A lookup in a fixed table.
inline ui_sprache::Nachschlag tabelle(std::map<std::string, std::string> t) {
    return [t = std::move(t)](const std::string& k) -> std::optional<std::string> {
        const auto it = t.find(k);
        if (it == t.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace ui_test
