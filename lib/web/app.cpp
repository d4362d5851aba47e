/*
 * Ties routes, views, hooks, templates and sessions into one application that turns a request into
 * a response. During set-up, rules, views and hooks are registered; `freeze` closes that phase,
 * after which the registering methods throw. `handle` then loads the session, matches the rule,
 * lets `dispatch` run the before hooks and the view, passes the result through the after hooks and
 * finally writes the session cookie. While it runs, the request is installed as the current one,
 * which is how templates and the free functions at the end find the app.
 */
#include "lib/web/app.hpp"

#include <iostream>
#include <stdexcept>

#include "lib/web/guard.hpp"
#include "lib/web/session.hpp"
#include "lib/web/static_files.hpp"

namespace web {

namespace {

// `request` as templates see it.
class RequestObject : public jinja::Object {
  public:
    // Only the pointer is kept, so a template value built from this must not be used after the
    // request is gone.
    explicit RequestObject(const Request* r) : r_(r) {}
    jinja::Value attr(std::string_view name) const override {
        if (name == "path") return jinja::Value(r_->path);
        if (name == "method") return jinja::Value(r_->method);
        // Stays empty when no rule matched, which templates see as none.
        if (name == "endpoint")
            return r_->endpoint.empty() ? jinja::Value(nullptr) : jinja::Value(r_->endpoint);
        if (name == "full_path") return jinja::Value(r_->full_path());
        if (name == "query_string") return jinja::Value(r_->query_string);
        if (name == "remote_addr") return jinja::Value(r_->remote_addr);
        if (name == "args") return jinja::Value(first_values(r_->args));
        if (name == "form") return jinja::Value(first_values(r_->form));
        if (name == "view_args") {
            jinja::Json j = jinja::Json::object();
            // Integer route arguments stay numbers, so templates can compare and calculate with
            // them.
            for (const auto& a : r_->view_args) {
                if (a.is_int)
                    j[a.name] = a.number;
                else
                    j[a.name] = a.text;
            }
            return jinja::Value(std::move(j));
        }
        if (name == "headers") {
            jinja::Json j = jinja::Json::object();
            for (const auto& [k, v] : r_->headers) {
                // When a header is repeated, the first one counts.
                if (!j.contains(k)) j[k] = v;
            }
            return jinja::Value(std::move(j));
        }
        return {};
    }
    std::string str() const override {
        return "<Request '" + r_->full_path() + "' [" + r_->method + "]>";
    }

  private:
    // Flattens repeated keys to their first value: a=1&a=2 gives {"a": "1"}.
    static jinja::Json first_values(const MultiDict& d) {
        jinja::Json j = jinja::Json::object();
        for (const auto& [k, v] : d.items) {
            if (!j.contains(k)) j[k] = v;
        }
        return j;
    }
    const Request* r_;
};

// Turns a template argument into query pairs. A list repeats the key, so ids=[1, 2] gives ids=1
// and ids=2, and nested lists are flattened by the recursion. None, undefined and an empty list
// add nothing, which drops the parameter from the URL.
void add_values(Pairs& out, const std::string& key, const jinja::Value& v) {
    if (v.is_undefined() || v.is_none()) return;
    if (v.is_data() && v.json().is_array()) {
        for (const auto& item : v.json()) {
            if (!item.is_null()) add_values(out, key, jinja::Value(item));
        }
        return;
    }
    if (v.is_data() && v.json().is_boolean()) {
        // Booleans are spelled as Python writes them, with a capital letter.
        out.emplace_back(key, v.json().get<bool>() ? "True" : "False");
        return;
    }
    out.emplace_back(key, v.is_string() ? v.string() : v.str());
}

}  // namespace

App::App(std::string name) : name_(std::move(name)) {
    // The function captures `this`, so it may be called only while this App exists at the same
    // address.
    env_.add_global("url_for", jinja::Value::function([this](const jinja::Args& a) {
                        const jinja::Value* ep = a.get(0, "endpoint");
                        if (!ep || !ep->is_string())
                            throw std::invalid_argument("url_for needs an endpoint");
                        Pairs values;
                        // The endpoint may be given by position or by name; the other keyword
                        // arguments become values of the URL.
                        for (const auto& [k, v] : a.kw) {
                            if (k != "endpoint") add_values(values, k, v);
                        }
                        return jinja::Value(url_for(ep->string(), values));
                    }));
    env_.add_global("get_flashed_messages", jinja::Value::function([](const jinja::Args& a) {
                        const jinja::Value* wc = a.get(0, "with_categories");
                        const jinja::Value* filter = a.get(1, "category_filter");
                        const bool with = wc && wc->truthy();
                        jinja::Json out = jinja::Json::array();
                        for (const auto& [cat, msg] : get_flashed_messages()) {
                            // An empty filter list counts as no filter, so all categories are
                            // kept.
                            if (filter && filter->is_data() && filter->json().is_array() &&
                                !filter->json().empty()) {
                                bool keep = false;
                                for (const auto& c : filter->json()) keep = keep || c == cat;
                                if (!keep) continue;
                            }
                            // Gives [category, message] pairs when categories are asked for,
                            // otherwise the bare messages.
                            if (with)
                                out.push_back(jinja::Json::array({cat, msg}));
                            else
                                out.push_back(msg);
                        }
                        return jinja::Value(std::move(out));
                    }));
    env_.add_context_processor([] {
        jinja::Context c;
        // Outside a request the context stays empty and neither name is added.
        if (const Request* r = current_request()) {
            c.emplace("request", jinja::Value(std::make_shared<RequestObject>(r)));
            c.emplace("session", jinja::Value(r->session.data));
        }
        return c;
    });
}

void App::set_root(const std::filesystem::path& root, bool static_files) {
    root_ = root;
    env_.set_loader(std::make_shared<jinja::FileSystemLoader>(root / "templates"));
    // The check keeps a second call, or an application with its own "static" endpoint, from
    // registering the rule twice. The view reads `root_` when it is called, so it follows a later
    // change of the root.
    if (static_files && !rules_.has_endpoint("static")) {
        add_rule("/static/<path:filename>", "static", {"GET"}, [this](Request& r) {
            return send_file(r, root_ / "static", r.view_str("filename"));
        });
    }
}

void App::freeze() {
    frozen_ = true;
}

// The registering methods call this before they change anything, so a refused call leaves the app
// as it was. `what` names the attempted call in the exception.
void App::check_open(std::string_view what) const {
    // Views and hooks are read by the server threads without a lock.
    if (frozen_)
        throw std::logic_error("app \"" + name_ + "\" is already serving: " + std::string(what));
}

const Rule& App::add_rule(std::string_view pattern, std::string endpoint,
                          std::vector<std::string> methods, View view) {
    check_open("add_rule " + endpoint);
    const Rule& r = rules_.add(pattern, endpoint, std::move(methods));
    // An empty view leaves the rule without a handler until `bind` supplies one; until then `call`
    // answers 404. Several rules may share an endpoint, and the view given last serves them all.
    if (view) views_[endpoint] = std::move(view);
    return r;
}

void App::bind(const std::string& endpoint, View view) {
    check_open("bind " + endpoint);
    // Requiring a rule first makes a misspelt endpoint fail during set-up instead of leaving a
    // view that cannot be reached.
    if (!rules_.has_endpoint(endpoint))
        throw std::invalid_argument("no rule has the endpoint " + endpoint);
    views_[endpoint] = std::move(view);
}

bool App::is_bound(const std::string& endpoint) const {
    const auto it = views_.find(endpoint);
    // An entry holding an empty function counts as unbound, matching the test in `call`.
    return it != views_.end() && it->second;
}

Response App::call(const std::string& endpoint, Request& req) const {
    const auto it = views_.find(endpoint);
    if (it == views_.end() || !it->second) return error_page(404);
    return it->second(req);
}

void App::guard_as_unsafe(const std::string& endpoint) {
    check_open("guard_as_unsafe " + endpoint);
    if (!rules_.has_endpoint(endpoint))
        throw std::invalid_argument("no rule has the endpoint " + endpoint);
    // Marking an endpoint twice has no further effect.
    if (!guarded_as_unsafe(endpoint)) unsafe_endpoints_.push_back(endpoint);
}

bool App::guarded_as_unsafe(std::string_view endpoint) const {
    for (const auto& e : unsafe_endpoints_)
        if (e == endpoint) return true;
    return false;
}

// These hooks run in the order of registration, and the first to return a response ends the
// dispatch.
void App::before_request(std::string name, BeforeHook hook) {
    check_open("before_request " + name);
    before_.emplace_back(std::move(name), std::move(hook));
}

// These run in reverse order of registration, so the hook added first sees the response last.
void App::after_request(std::string name, AfterHook hook) {
    check_open("after_request " + name);
    after_.emplace_back(std::move(name), std::move(hook));
}

std::vector<std::string> App::before_hook_names() const {
    std::vector<std::string> out;
    for (const auto& h : before_) out.push_back(h.first);
    return out;
}

std::vector<std::string> App::after_hook_names() const {
    std::vector<std::string> out;
    for (const auto& h : after_) out.push_back(h.first);
    return out;
}

std::string App::render_template(const std::string& name, const jinja::Context& ctx) const {
    return env_.render(name, ctx);
}

Response App::render(const std::string& name, const jinja::Context& ctx, int status) const {
    return html(render_template(name, ctx), status);
}

std::string App::url_for(std::string_view endpoint, const Pairs& values) const {
    return rules_.build(endpoint, values);
}

// Called from the exception handlers in `handle`, so a logger that throws must not let its error
// escape: it is swallowed and the message goes to stderr instead.
void App::log_error(const Request& req, std::string_view what) const {
    if (error_logger_) {
        try {
            error_logger_(req, what);
            return;
        } catch (...) {
        }
    }
    std::cerr << "Fehler bei " << req.method << " " << req.path << ": " << what << "\n";
}

// The order matters: the cross-site check, the before hooks, then 405 and 404, and last the view.
// Hooks therefore also run for paths that match no rule and may answer them. The cross-site check
// needs a positive `guard_port`.
Response App::dispatch(Request& req, const MatchResult& m) const {
    // A GET that writes is refused cross-site like a POST, before any hook can act on it.
    if (m.status == MatchResult::Found && req.guard_port > 0 &&
        guarded_as_unsafe(m.rule->endpoint) && !unsafe_request_allowed(req, req.guard_port))
        return error_page(403);
    for (const auto& [name, hook] : before_) {
        if (auto r = hook(req)) return std::move(*r);
    }
    if (m.status == MatchResult::MethodNotAllowed) {
        Response r = error_page(405);
        // A 405 answer names the permitted methods, joined as in "GET, POST".
        std::string allow;
        for (const auto& method : m.allowed) allow += (allow.empty() ? "" : ", ") + method;
        r.set_header("Allow", allow);
        return r;
    }
    if (m.status == MatchResult::NotFound) return error_page(404);
    // `m.rule` is read only after the two statuses without a usable rule have returned.
    return call(m.rule->endpoint, req);
}

Response App::handle(Request& req, bool keep_stream) const {
    // Must cover the whole method: views, hooks and templates reach the request and its app
    // through it.
    CurrentRequestScope scope(&req);
    req.app = const_cast<App*>(this);
    load_session(req);
    const MatchResult m = rules_.match(req.path, req.method);
    // Filled in before dispatch so that the before hooks already see the endpoint and its
    // arguments.
    if (m.status == MatchResult::Found) {
        req.endpoint = m.rule->endpoint;
        req.view_args = m.args;
    }
    Response res;
    try {
        res = dispatch(req, m);
    } catch (const HttpError& e) {
        res = error_page(e.status);
    } catch (const std::exception& e) {
        log_error(req, e.what());
        res = error_page(500);
    } catch (...) {
        log_error(req, "unknown error");
        res = error_page(500);
    }
    // Error pages pass through these hooks as well. A hook that throws has already been handed the
    // moved response, so `res` must be assigned anew; the remaining hooks then run on the 500
    // page.
    for (auto it = after_.rbegin(); it != after_.rend(); ++it) {
        try {
            res = it->second(req, std::move(res));
        } catch (const std::exception& e) {
            log_error(req, std::string(it->first) + ": " + e.what());
            res = error_page(500);
        }
    }
    // Comes after the hooks so that their changes to the session reach the cookie. If it fails,
    // the error is logged and the response is still sent.
    try {
        save_session(req, res);
    } catch (const std::exception& e) {
        log_error(req, e.what());
    }
    // Without `keep_stream` the rest is gathered while the request is still current, and a failure
    // can still turn into a 500. With it, the caller receives `res.rest` untouched.
    if (res.rest && !keep_stream) {
        try {
            collect(res);
        } catch (const std::exception& e) {
            log_error(req, e.what());
            res = error_page(500);
        }
    }
    return res;
}

void App::load_session(Request& req) const {
    // Without a secret key sessions are switched off, for reading here and for writing in
    // `save_session`.
    if (secret_key_.empty()) return;
    const auto it = req.cookies.find(std::string(SESSION_COOKIE));
    if (it == req.cookies.end()) return;
    // Set before the signature is checked, so a cookie that fails it still counts as present and
    // can be expired later. In that case the session data keeps its initial value.
    req.session.loaded_from_cookie = true;
    if (auto data = verify_session(it->second, secret_key_)) req.session.data = std::move(*data);
}

void App::save_session(Request& req, Response& res) const {
    // An unchanged session sends no cookie at all.
    if (secret_key_.empty() || !req.session.modified) return;
    const std::string name(SESSION_COOKIE);
    if (req.session.data.empty()) {
        // An emptied session expires the browser's cookie, but only if the request brought one.
        if (req.session.loaded_from_cookie)
            res.add_header("Set-Cookie", name +
                                             "=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; "
                                             "HttpOnly; Path=/; SameSite=Lax");
        return;
    }
    // Browsers drop a cookie past 4 KB and with it the whole session: flashes that no page
    // showed give way, the oldest first.
    std::string value = sign_session(req.session.data, secret_key_);
    auto flashes = req.session.data.find("_flashes");
    while (name.size() + 1 + value.size() > MAX_COOKIE_BYTES && flashes != req.session.data.end() &&
           flashes->is_array() && !flashes->empty()) {
        // At least 1 here, so the inner loop drops at least one flash in each round and the outer
        // loop must end, either when the cookie fits or when no flashes are left.
        const size_t over = name.size() + 1 + value.size() - MAX_COOKIE_BYTES;
        // a base64 byte is 4/3 characters: drop about enough at once, then check again
        size_t weg = 0, bytes = 0;
        // With `over` = 100 it stops once 75 bytes are gathered, since 75 * 4 / 3 = 100. The extra
        // 1 for each flash is the comma between entries.
        while (weg < flashes->size() && bytes * 4 / 3 < over)
            bytes += (*flashes)[weg++].dump().size() + 1;
        flashes->erase(flashes->begin(), flashes->begin() + static_cast<std::ptrdiff_t>(weg));
        // The signature covers the data, so it must be computed again after each cut.
        value = sign_session(req.session.data, secret_key_);
    }
    res.add_header("Set-Cookie", name + "=" + value + "; HttpOnly; Path=/; SameSite=Lax");
    // Tells caches that the response depends on the cookie, so one visitor's page is not served to
    // another.
    res.add_header("Vary", "Cookie");
}

// Finds the app through the request that `handle` installed, so views need no reference to it.
// Outside a request there is no app to ask and it throws.
Response render_template(const std::string& name, const jinja::Context& ctx) {
    const Request* r = current_request();
    if (!r || !r->app) throw std::logic_error("render_template outside a request");
    return r->app->render(name, ctx);
}

std::string url_for(std::string_view endpoint, const Pairs& values) {
    const Request* r = current_request();
    if (!r || !r->app) throw std::logic_error("url_for outside a request");
    return r->app->url_for(endpoint, values);
}

}  // namespace web
