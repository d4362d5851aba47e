// Control of the tunnel agent: one agent at most, started and stopped under one lock.
#include "calendar_feeds/tunnel_intern.hpp"

#include <signal.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/pfade.hpp"
#include "lib/platform/http_client.hpp"
#include "lib/platform/process.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace tunnel {

namespace fs = std::filesystem;

fs::path BASE;
fs::path LOG_ORDNER;
int ICAL_PORT = 5071;
std::string API_HOST = "127.0.0.1";
int API_PORT = 4040;
// Seconds between two looks at a starting agent; with the 30 rounds in start, 0.5 gives up to
// about 15 seconds.
double WARTEN = 0.5;

namespace {

// Serialises start and stop; a start holds it for its whole run.
std::mutex _lock;
// Guards the handle and the error text, which `status` reads while a start runs; asking
// whether the agent still runs reaps it, so that too happens under this one.
std::mutex zustand;
std::optional<platform::Child> _proc;
std::string _fehler;

const char* const NICHT_GEFUNDEN =
    "ngrok.exe nicht gefunden – bitte in den Programmordner legen (siehe Anleitung).";
const char* const OHNE_TOKEN = "Kein ngrok-Authtoken eingetragen.";

void fehler_setzen(std::string f) {
    std::lock_guard l(zustand);
    _fehler = std::move(f);
}

bool agent_laeuft() {
    std::lock_guard l(zustand);
    return _proc && _proc->running();
}

bool ist_datei(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The log may quote the agent's command or configuration: the token never reaches a page.
std::string ohne_token(std::string text, const std::string& token) {
    // An empty token would match at every position, and the loop below would not end.
    if (token.empty()) return text;
    // The search resumes after the inserted "***", so replaced text is not scanned again.
    for (size_t p = text.find(token); p != std::string::npos; p = text.find(token, p + 3))
        text.replace(p, token.size(), "***");
    return text;
}

// Asks the agent's local API for its tunnels. A failed request or unreadable answer gives "";
// among several https addresses the last one wins, and a malformed entry ends the scan with what
// was found so far.
std::string laufender_url() {
    std::string url;
    const auto antwort = platform::http_request("GET", API_HOST, API_PORT, "/api/tunnels", 2.0);
    if (!antwort || antwort->status < 200 || antwort->status > 299) return url;
    const auto j = nlohmann::json::parse(antwort->body, nullptr, false);
    if (!j.is_object()) return url;
    const auto liste = j.find("tunnels");
    if (liste == j.end() || !liste->is_array()) return url;
    for (const auto& t : *liste) {
        if (!t.is_object()) return url;
        const auto pu = t.find("public_url");
        if (pu == t.end()) continue;
        if (!pu->is_string()) return url;
        const std::string s = pu->get<std::string>();
        if (s.starts_with("https://")) url = s;
    }
    return url;
}

}  // namespace

// An empty BASE means the program's own folder; the agent is looked for here first and also runs
// here.
fs::path basis() {
    return BASE.empty() ? kern::BASE : BASE;
}

fs::path log_datei() {
    return (LOG_ORDNER.empty() ? basis() : LOG_ORDNER) / "ngrok.log";
}

nlohmann::ordered_json to_json(const Status& s) {
    return {{"laeuft", s.laeuft},
            {"url", s.url},
            {"fehler", s.fehler},
            {"ngrok_gefunden", s.ngrok_gefunden}};
}

std::optional<fs::path> ngrok_pfad() {
    const fs::path b = basis();
    // A copy in the program folder wins over one on the PATH.
    for (const char* name : {"ngrok.exe", "ngrok"})
        if (ist_datei(b / name)) return b / name;
    return platform::find_on_path("ngrok");
}

// Accepts the bare token, a whole pasted command or a labelled value: "ngrok config add-authtoken
// abc" and "token: abc" both give "abc". Outer quotes go first, because the label pattern is
// anchored to the start of the text.
std::string token_norm(std::optional<std::string_view> token) {
    std::string t(text::strip(token.value_or("")));
    const size_t a = t.find_first_not_of("'\"");
    t = a == std::string::npos ? "" : t.substr(a, t.find_last_not_of("'\"") - a + 1);
    static const text::Regex befehl("add-authtoken\\s+(\\S+)");
    if (const auto m = befehl.search(t)) t = std::string(m->group(1));
    static const text::Regex etikett("^(authtoken|token)\\s*[:=]\\s*", text::IGNORECASE);
    t = etikett.sub(t, "", 1);
    static const text::Regex rest("[\\s'\"]");
    return rest.sub(t, "");
}

std::string domain_norm(std::optional<std::string_view> d) {
    std::string t = text::to_lower(text::strip(d.value_or("")));
    if (t.starts_with("https://")) t.erase(0, 8);
    if (t.starts_with("http://")) t.erase(0, 7);
    const size_t a = t.find_first_not_of("/ ");
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of("/ ") - a + 1);
}

// The caller must hold _lock, which is why start calls this and not stop: stop would lock the same
// non-recursive mutex again.
void stop_intern() {
    std::optional<platform::Child> alt;
    {
        std::lock_guard l(zustand);
        // The handle is moved out under the short lock, so the wait of up to five seconds below
        // does not block status, which reports "not running" from here on.
        if (_proc) alt.emplace(std::move(*_proc));
        _proc.reset();
    }
    if (!alt || !alt->running()) return;
    platform::send_signal(alt->pid(), SIGTERM);
    if (alt->wait_for(5.0)) return;
    // An agent that ignores SIGTERM for five seconds is killed; the last wait collects the ended
    // process.
    platform::send_signal(alt->pid(), SIGKILL);
    alt->wait();
}

std::pair<bool, std::string> start(std::optional<std::string_view> token_roh,
                                   std::string_view domain_roh) {
    std::lock_guard lock(_lock);
    // The old agent is stopped before program and token are checked, so a start that fails on
    // either leaves no tunnel running.
    stop_intern();
    const auto programm = ngrok_pfad();
    const std::string domain = domain_norm(domain_roh);
    if (!programm) {
        fehler_setzen(NICHT_GEFUNDEN);
        return {false, NICHT_GEFUNDEN};
    }
    const std::string token = token_norm(token_roh);
    if (token.empty()) {
        fehler_setzen(OHNE_TOKEN);
        return {false, OHNE_TOKEN};
    }
    // With a domain there are two spellings of the same option. "--domain" is tried only if the
    // agent refused "--url" as an unknown flag; without a domain there is one attempt with
    // neither.
    std::vector<std::vector<std::string>> varianten;
    if (domain.empty())
        varianten.push_back({});
    else
        varianten = {{"--url", "https://" + domain}, {"--domain", domain}};

    std::string fehler;
    for (const auto& variante : varianten) {
        std::vector<std::string> argv = {programm->string(), "http",
                                         "127.0.0.1:" + std::to_string(ICAL_PORT)};
        argv.insert(argv.end(), variante.begin(), variante.end());
        for (const char* a : {"--log", "stdout", "--log-format", "logfmt"}) argv.push_back(a);
        platform::SpawnOptions o;
        o.cwd = basis();
        o.output_file = log_datei();
        // read by the agent in place of "--authtoken": a command line is open to every
        // local user, an environment is not
        o.env["NGROK_AUTHTOKEN"] = token;
        // The new handle is stored under the lock at once, so a status call during the wait
        // already sees the agent.
        platform::Child kind = platform::spawn(argv, o);
        {
            std::lock_guard l(zustand);
            _proc.emplace(std::move(kind));
        }
        bool beendet = false;
        for (int i = 0; i < 30 && !beendet; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(WARTEN));
            // Whether the agent lives is checked before its log is read, so an address logged by
            // an agent that has since died is not reported as success.
            beendet = !agent_laeuft();
            if (beendet) break;
            const std::string url = url_aus_log();
            if (!url.empty()) {
                fehler_setzen("");
                return {true, "Tunnel läuft: " + url};
            }
        }
        // An agent still alive after all rounds counts as started even without an address in the
        // log; its API is then asked once more.
        if (!beendet) {
            fehler_setzen("");
            const std::string url = status().url;
            return {true, url.empty() ? "Tunnel gestartet" : "Tunnel gestartet: " + url};
        }
        // The token is masked before the text is stored or returned, since status hands it on.
        fehler = ohne_token(fehler_aus_log(), token);
        {
            std::lock_guard l(zustand);
            _fehler = fehler;
            _proc.reset();
        }
        const bool flagfehler = fehler.find("unknown flag") != std::string::npos ||
                                fehler.find("flag provided but not defined") != std::string::npos;
        // Any other failure would hit the second spelling too, so it ends the start at once with
        // the agent's own message.
        if (!(!variante.empty() && variante[0] == "--url" && flagfehler)) return {false, fehler};
    }
    return {false, fehler};
}

void stop() {
    std::lock_guard lock(_lock);
    stop_intern();
    // Without this, status would go on showing the error of an earlier start.
    fehler_setzen("");
}

// Takes only the short lock, never _lock, so it can answer during a start and be called from
// within one.
Status status() {
    Status s;
    {
        std::lock_guard l(zustand);
        s.laeuft = _proc && _proc->running();
        s.fehler = _fehler;
    }
    // The API request runs after the lock is released, so a slow answer does not hold up start or
    // stop.
    if (s.laeuft) s.url = laufender_url();
    s.ngrok_gefunden = ngrok_pfad().has_value();
    return s;
}

// The running agent's answer comes first, the address in the log second; with neither the result
// is "".
std::string gefundene_domain() {
    std::string url = status().url;
    if (url.empty()) url = url_aus_log();
    return domain_norm(url);
}

}  // namespace tunnel
