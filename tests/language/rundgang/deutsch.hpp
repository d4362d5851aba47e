#pragma once
// Finds program text that stayed German on an English or Dutch page: a text that is a German
// dictionary key (or fits a pattern key) whose translation differs, a text that contains such
// a key, or a word of the German word list that the language's own word list lacks. The
// data set's own user data is taken out first.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rundgang {

class Pruefer {
  public:
    // `nutzerdaten`: texts the user typed (names, notes, addresses), each left as it is.
    Pruefer(std::string sprache, std::vector<std::string> nutzerdaten);
    // What is German in one visible text, or empty.
    std::string befund(const std::string& text) const;

  private:
    std::string sprache_;
    std::vector<std::string> nutzerdaten_;  // longest first
    std::unordered_set<std::string> deutsch_, eigen_, erlaubt_;
    // dictionary keys by their first word
    std::unordered_map<std::string, std::vector<std::string>> schluessel_;
};

}  // namespace rundgang
