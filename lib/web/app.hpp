#pragma once
// The application object: rules bound to view functions, before/after request hooks, the
// template environment with the standard names, the signed session and static files.
//
//   web::App app("app");
//   app.set_root(base);                       // templates/ and static/ below it
//   app.add_rule("/gast/<int:gid>", "gast", {"GET", "POST"});
//   app.bind("gast", [](web::Request& r) { return web::html("..."); });
//   web::Response res = app.handle(req);
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/jinja/jinja.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"
#include "lib/web/rules.hpp"

namespace web {

using View = std::function<Response(Request&)>;
// Gives an answer to end the request early, or nothing to let it go on.
using BeforeHook = std::function<std::optional<Response>(Request&)>;
// Takes the answer about to be sent and gives the answer to send.
using AfterHook = std::function<Response(Request&, Response)>;
using ErrorLogger = std::function<void(const Request&, std::string_view what)>;

class App {
  public:
    explicit App(std::string name);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const std::string& name() const { return name_; }

    // Templates load from root/templates; with `static_files`, GET "/static/<path:filename>"
    // (endpoint "static") serves root/static.
    void set_root(const std::filesystem::path& root, bool static_files = true);
    const std::filesystem::path& root() const { return root_; }
    void set_secret_key(std::string key) { secret_key_ = std::move(key); }
    bool has_secret_key() const { return !secret_key_.empty(); }

    // Registers a rule; the view may be bound later. A rule without a view answers 404.
    const Rule& add_rule(std::string_view pattern, std::string endpoint,
                         std::vector<std::string> methods = {"GET"}, View view = {});
    // Binds (or rebinds) the view of an endpoint. Throws std::invalid_argument when no rule
    // has that endpoint.
    void bind(const std::string& endpoint, View view);
    bool is_bound(const std::string& endpoint) const;
    // Runs the view of an endpoint on a request (404 page when none is bound).
    Response call(const std::string& endpoint, Request& req) const;
    const RuleMap& rules() const { return rules_; }

    // Requests of this endpoint of any method must pass the rules for unsafe requests
    // (guard.hpp) when the server guards: for GET addresses that write.
    void guard_as_unsafe(const std::string& endpoint);
    bool guarded_as_unsafe(std::string_view endpoint) const;

    void before_request(std::string name, BeforeHook hook);
    void after_request(std::string name, AfterHook hook);
    std::vector<std::string> before_hook_names() const;
    std::vector<std::string> after_hook_names() const;

    // Template environment: filters, globals, context processors, loader.
    jinja::Environment& jinja() { return env_; }
    const jinja::Environment& jinja() const { return env_; }
    void add_filter(const std::string& name, jinja::FilterFn fn) {
        check_open("add_filter " + name);
        env_.add_filter(name, std::move(fn));
    }
    void add_global(const std::string& name, jinja::Value v) {
        check_open("add_global " + name);
        env_.add_global(name, std::move(v));
    }
    void add_context_processor(jinja::ContextProcessor fn) {
        check_open("add_context_processor");
        env_.add_context_processor(std::move(fn));
    }
    std::string render_template(const std::string& name, const jinja::Context& ctx = {}) const;
    Response render(const std::string& name, const jinja::Context& ctx = {},
                    int status = 200) const;

    // URL of an endpoint; values that are no variables of the rule become query arguments,
    // `_anchor` the fragment. Throws BuildError.
    std::string url_for(std::string_view endpoint, const Pairs& values = {}) const;

    // Runs one request through match, hooks, view and session. Never throws. A streamed
    // answer (Response::rest) comes whole unless `keep_stream`: then its caller takes the
    // pieces with `req` current (CurrentRequestScope), as the server does.
    Response handle(Request& req, bool keep_stream = false) const;

    void set_error_logger(ErrorLogger logger) {
        check_open("set_error_logger");
        error_logger_ = std::move(logger);
    }

    // Once the servers run: adding a rule, view, hook, filter, global or context processor
    // afterwards throws std::logic_error.
    void freeze();
    bool frozen() const { return frozen_; }

    // Through the error logger when one is set, else to standard error.
    void log_error(const Request& req, std::string_view what) const;

  private:
    void check_open(std::string_view what) const;
    Response dispatch(Request& req, const MatchResult& m) const;
    void load_session(Request& req) const;
    void save_session(Request& req, Response& res) const;

    std::string name_;
    std::filesystem::path root_;
    std::string secret_key_;
    RuleMap rules_;
    std::unordered_map<std::string, View> views_;
    std::vector<std::string> unsafe_endpoints_;
    std::vector<std::pair<std::string, BeforeHook>> before_;
    std::vector<std::pair<std::string, AfterHook>> after_;
    jinja::Environment env_;
    ErrorLogger error_logger_;
    bool frozen_ = false;
};

// Renders with the app of the current request.
Response render_template(const std::string& name, const jinja::Context& ctx = {});
// url_for on the app of the current request.
std::string url_for(std::string_view endpoint, const Pairs& values = {});

// Name of the session cookie.
inline constexpr std::string_view SESSION_COOKIE = "session";
// Name and value of the session cookie stay below what every browser keeps (4096).
inline constexpr size_t MAX_COOKIE_BYTES = 4000;

}  // namespace web
