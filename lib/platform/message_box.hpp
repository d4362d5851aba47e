#pragma once
// Modal desktop dialogs (messages, folder choice) through zenity. Without a display (or without
// zenity) nothing is shown and the caller decides what to do instead.
#include <optional>
#include <string>

namespace platform {

enum class BoxKind { info, error, question };

// Shows `text` under `title` and waits until the dialog is closed. A question offers Yes and
// No with No as the default. Gives true for OK or Yes, false for No, nothing when no dialog
// could be shown.
std::optional<bool> message_box(const std::string& text, const std::string& title, BoxKind kind);

// Lets the user choose a folder under `title`; its path, or "" when the dialog was
// cancelled. Throws std::runtime_error when no dialog can be shown (no display, no zenity,
// a failing dialog).
std::string folder_dialog(const std::string& title);

// Opens an address in the desktop's default browser; fire and forget.
void open_in_default_browser(const std::string& url);

}  // namespace platform
