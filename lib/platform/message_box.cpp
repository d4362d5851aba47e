/*
 * Builds a zenity command line, runs it as a child process and reads the user's choice from its
 * exit status, for folders also from its output. Display and program are checked first. A message
 * box reports a failure as an empty result, the folder dialog throws, and opening a browser
 * ignores it.
 */
#include "lib/platform/message_box.hpp"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "lib/platform/process.hpp"

namespace platform {

namespace {

bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && *x) || (w && *w);
}

}  // namespace

std::optional<bool> message_box(const std::string& text, const std::string& title, BoxKind kind) {
    if (!has_display()) return std::nullopt;
    const auto zenity = find_on_path("zenity");
    if (!zenity) return std::nullopt;
    std::vector<std::string> argv{zenity->string()};
    switch (kind) {
        case BoxKind::info:
            argv.push_back("--info");
            break;
        case BoxKind::error:
            argv.push_back("--error");
            break;
        case BoxKind::question:
            argv.push_back("--question");
            argv.push_back("--default-cancel");
            argv.push_back("--ok-label=Ja");
            argv.push_back("--cancel-label=Nein");
            break;
    }
    // Without this, characters such as & and < in the text would be read as markup.
    argv.push_back("--no-markup");
    // Option and value form one argument, so a title that starts with a dash is not taken for an
    // option.
    argv.push_back("--title=" + title);
    argv.push_back("--text=" + text);
    try {
        SpawnOptions o;
        Child c = spawn(argv, o);
        const int rc = c.wait();
        if (rc == 0) return true;
        if (rc == 1) return false;  // No, or the window was closed
        // Other codes, such as 128 plus a signal number, mean that no answer was given.
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::string folder_dialog(const std::string& title) {
    if (!has_display()) throw std::runtime_error("Kein Bildschirm für den Ordner-Dialog.");
    const auto zenity = find_on_path("zenity");
    if (!zenity) throw std::runtime_error("Kein Ordner-Dialog vorhanden (zenity fehlt).");
    SpawnOptions o;
    o.capture_output = true;
    Child c = spawn({zenity->string(), "--file-selection", "--directory", "--title=" + title}, o);
    // Reading comes before waiting: a child whose pipe is full would never end while the parent
    // only waits.
    std::string path = c.read_output();
    const int rc = c.wait();
    if (rc == 1) return "";  // cancelled or closed
    if (rc != 0) throw std::runtime_error("Der Ordner-Dialog ist fehlgeschlagen.");
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return path;
}

void open_in_default_browser(const std::string& url) {
    try {
        SpawnOptions o;
        // The browser gets a session of its own, and nobody waits for it.
        o.detach = true;
        o.null_stdio = true;
        spawn({"xdg-open", url}, o);
    } catch (...) {
    }
}

}  // namespace platform
