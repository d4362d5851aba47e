#pragma once
// Files below one folder, joined safely to a request path, with revalidation headers.
#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace web {

// dir/relative when `relative` stays inside `dir` (no "..", no absolute path, no
// backslash or NUL); nothing otherwise.
std::optional<std::filesystem::path> safe_join(const std::filesystem::path& dir,
                                               std::string_view relative);
// Media type from the file extension.
std::string_view mime_type_for(const std::filesystem::path& file);
// The file as answer (404 when missing), with ETag/Last-Modified and "no-cache", so the
// browser revalidates and gets 304 while the file is unchanged.
Response send_file(const Request& req, const std::filesystem::path& dir, std::string_view relative);

}  // namespace web
