#pragma once
// Modal desktop dialogs through zenity. Without a display (or without zenity) nothing is
// shown and the caller decides what to do instead.
#include <optional>
#include <string>

namespace platform {

enum class BoxKind { info, error, question };

// Shows `text` under `title` and waits until the dialog is closed. A question offers Yes and
// No with No as the default. Gives true for OK or Yes, false for No, nothing when no dialog
// could be shown.
std::optional<bool> message_box(const std::string& text, const std::string& title, BoxKind kind);

// Opens an address in the desktop's default browser; fire and forget.
void open_in_default_browser(const std::string& url);

}  // namespace platform
