#pragma once
// The tunnel agent (ngrok) as a child process that publishes the calendar port under a
// public https address: finding it, starting and stopping it, its state, and reading its log.
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tunnel {

// Module values, set before the first start (the composition, tests).
// Program folder: the agent program's folder and its working folder; empty means kern::BASE.
extern std::filesystem::path BASE;
// Folder of the agent's log "ngrok.log"; empty means BASE.
extern std::filesystem::path LOG_ORDNER;
// The calendar port that the agent forwards to.
extern int ICAL_PORT;
// The agent's local interface.
extern std::string API_HOST;
extern int API_PORT;
// One wait of a start, in seconds; a start waits up to 30 of them per attempt.
extern double WARTEN;

std::filesystem::path basis();
// The agent's log file.
std::filesystem::path log_datei();

struct Status {
    bool laeuft = false;
    std::string url;
    std::string fehler;
    bool ngrok_gefunden = false;
};
nlohmann::ordered_json to_json(const Status& s);

// BASE/"ngrok.exe", BASE/"ngrok", else "ngrok" on the search path.
std::optional<std::filesystem::path> ngrok_pfad();
// The bare authtoken out of pasted text (a set-up command, a "token:" label, quotes).
std::string token_norm(std::optional<std::string_view> token);
// The bare host: no blanks, lower case, no scheme, no slashes at either end.
std::string domain_norm(std::optional<std::string_view> d);

// Stops a running agent, then starts one; (ok, German message). Holds the module lock
// throughout. A log that cannot be written or an agent that cannot be run throws.
std::pair<bool, std::string> start(std::optional<std::string_view> token,
                                   std::string_view domain = "");
// Ends the agent (terminate, 5 s, kill) and clears the last error.
void stop();
// Takes no lock; asks the local interface only while an agent runs.
Status status();
// The normalised domain that the running agent reports, else the last one in its log.
std::string gefundene_domain();

// The agent's error codes with their explanations; the order decides.
extern const std::vector<std::pair<std::string, std::string>> NGROK_FEHLER;
// Fetches "https://" + domain + pfad from the internet: is the calendar reachable?
std::pair<bool, std::string> testen(std::optional<std::string_view> domain, std::string_view pfad);

}  // namespace tunnel
