#include "lib/web/server.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/platform/memory.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/guard.hpp"
#include "lib/web/url.hpp"

namespace web {

namespace {

// When the request this thread serves came in.
thread_local std::chrono::steady_clock::time_point t_beginn;

// Runs each connection on a worker; starts another worker whenever all are busy, up to a
// limit, so that a slow request (mail, tunnel, feed) never holds up the others.
class GrowingPool : public httplib::TaskQueue {
  public:
    explicit GrowingPool(size_t max) : max_(max) {}
    ~GrowingPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (jobs_.size() > idle_ && workers_.size() < max_) {
            workers_.emplace_back([this] { work(); });
        } else {
            cond_.notify_one();
        }
    }

    void shutdown() override {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        cond_.notify_all();
        for (auto& t : workers_) {
            if (t.joinable()) t.join();
        }
    }

  private:
    void work() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                cond_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                --idle_;
                if (jobs_.empty()) return;  // stopping and nothing left
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    const size_t max_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> jobs_;
    std::deque<std::thread> workers_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

Request to_request(const httplib::Request& in) {
    Request r;
    r.method = in.method;
    r.path = in.path;
    if (const size_t q = in.target.find('?'); q != std::string::npos) {
        r.query_string = in.target.substr(q + 1);
        r.args = MultiDict(parse_query(r.query_string));
    }
    r.headers.assign(in.headers.begin(), in.headers.end());
    for (const auto& [k, v] : in.headers) {
        if (strcasecmp(k.c_str(), "Cookie") == 0) parse_cookie_header(v, r.cookies);
    }
    r.remote_addr = in.remote_addr;
    return r;
}

bool is_urlencoded(const std::string& content_type) {
    return strncasecmp(content_type.c_str(), "application/x-www-form-urlencoded", 33) == 0;
}

void read_body(const httplib::Request& in, const httplib::ContentReader& reader, Request& r) {
    if (in.is_multipart_form_data()) {
        std::vector<FileUpload> parts;
        reader(
            [&](const httplib::MultipartFormData& header) {
                parts.push_back({header.name, header.filename, header.content_type, {}});
                return true;
            },
            [&](const char* data, size_t n) {
                if (!parts.empty()) parts.back().data.append(data, n);
                return true;
            });
        // A part with a filename parameter is a file (also an empty file input).
        for (auto& p : parts) {
            if (p.filename.empty() && p.content_type.empty())
                r.form.add(text::valid_utf8(p.name), text::valid_utf8(p.data));
            else
                r.files.push_back(std::move(p));
        }
        return;
    }
    reader([&](const char* data, size_t n) {
        r.body.append(data, n);
        return true;
    });
    if (is_urlencoded(in.get_header_value("Content-Type"))) {
        r.form = MultiDict(parse_query(r.body));
        r.body.clear();
    }
}

// Pieces of a streamed body go out in writes of at least this size.
constexpr size_t STREAM_WRITE = 64 * 1024;

// `req` is kept for a streamed answer: its pieces are made with it current.
void to_response(Response&& res, httplib::Response& out, const App* app = nullptr,
                 std::shared_ptr<Request> req = nullptr) {
    if (!strip_header_controls(res)) {
#ifndef NDEBUG
        // a header built from outside input: a bug to see at once during development
        std::cerr << "Steuerzeichen in einem Antwortkopf: Antwort verweigert\n";
        res = error_page(500);
#endif
    }
    cap_header_values(res);
    out.status = res.status;
    for (auto& [k, v] : res.headers) out.headers.emplace(std::move(k), std::move(v));
    if (!res.rest) {
        out.set_content(std::move(res.body), res.content_type.c_str());
        return;
    }
    if (!app || !req) {  // nobody to make the pieces for: the whole body at once
        collect(res);
        out.set_content(std::move(res.body), res.content_type.c_str());
        return;
    }
    struct Stream {
        std::string head;
        BodySource rest;
        std::shared_ptr<Request> req;
        const App* app;
    };
    auto st = std::make_shared<Stream>(
        Stream{std::move(res.body), joined(std::move(res.rest), STREAM_WRITE), req, app});
    out.set_chunked_content_provider(res.content_type, [st](size_t, httplib::DataSink& sink) {
        if (!st->head.empty()) {
            std::string head = std::move(st->head);
            st->head = {};
            return sink.write(head.data(), head.size());
        }
        std::optional<std::string> piece;
        try {
            const CurrentRequestScope scope(st->req.get());
            piece = st->rest();
        } catch (const std::exception& e) {
            // the status is sent: a cut connection is all that can tell the client
            st->app->log_error(*st->req, e.what());
            return false;
        } catch (...) {
            st->app->log_error(*st->req, "unknown error");
            return false;
        }
        if (!piece) {
            sink.done();
            return true;
        }
        return piece->empty() || sink.write(piece->data(), piece->size());
    });
}

}  // namespace

struct Server::Impl {
    const App& app;
    ServerOptions options;
    httplib::Server http;
    int port = 0;
    std::atomic<bool> stopped{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};

    Impl(const App& a, ServerOptions o) : app(a), options(o) {}

    // The request lives on with a streamed answer, whose pieces are made after this returns.
    void serve_one(const std::shared_ptr<Request>& req, httplib::Response& out) {
        if (options.guard && !request_allowed(*req, port)) {
            to_response(error_page(403), out);
            return;
        }
        if (options.guard) req->guard_port = port;
        Response res = app.handle(*req, true);
        to_response(std::move(res), out, &app, req);
    }

    // cpp-httplib catches nothing: an exception leaving a callback would end the program.
    template <class F>
    void guarded(const httplib::Request& in, httplib::Response& out, F&& serve) {
        t_beginn = std::chrono::steady_clock::now();
        std::string what;
        try {
            serve();
            return;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "unknown error";
        }
        Request req;
        req.method = in.method;
        req.path = in.path;
        app.log_error(req, what);
        out = httplib::Response();
        to_response(error_page(500), out);
    }
};

Server::Server(const App& app, const std::string& host, int port, ServerOptions options)
    : impl_(std::make_unique<Impl>(app, options)) {
    auto& http = impl_->http;
    Impl* self = impl_.get();
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // inherited by accepted connections: small answers do not wait for delayed ACKs
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    const size_t max_threads = options.max_threads;
    http.new_task_queue = [max_threads] { return new GrowingPool(max_threads); };
    http.set_payload_max_length(options.payload_max);
    http.set_keep_alive_max_count(1000);
    http.set_keep_alive_timeout(3);
    http.set_read_timeout(30);
    http.set_write_timeout(30);
    // Called once an answer is written: what building a large or long answer took goes back
    // to the system, not only to the heap of this thread, where it would otherwise stay
    // resident. A small quick answer leaves little behind, and giving back walks the whole
    // heap, which costs more the more the caches hold: it runs beside the next request, which
    // the same connection would otherwise keep waiting.
    http.set_logger([](const httplib::Request&, const httplib::Response& res) {
        if (res.body.size() >= 256 * 1024 ||
            std::chrono::steady_clock::now() - t_beginn >= std::chrono::milliseconds(20))
            platform::release_free_memory_soon();
    });

    const auto plain = [self](const httplib::Request& in, httplib::Response& out) {
        self->guarded(in, out,
                      [&] { self->serve_one(std::make_shared<Request>(to_request(in)), out); });
    };
    const auto with_body = [self](const httplib::Request& in, httplib::Response& out,
                                  const httplib::ContentReader& reader) {
        self->guarded(in, out, [&] {
            const auto req = std::make_shared<Request>(to_request(in));
            if (self->options.guard && !request_allowed(*req, self->port)) {
                to_response(error_page(403), out);  // the body is not even read
                return;
            }
            read_body(in, reader, *req);
            if (self->options.guard) req->guard_port = self->port;
            Response res = self->app.handle(*req, true);
            to_response(std::move(res), out, &self->app, req);
        });
    };
    const std::string any = ".*";
    http.Get(any, plain);
    http.Options(any, plain);
    http.Post(any, with_body);
    http.Put(any, with_body);
    http.Patch(any, with_body);
    http.Delete(any, with_body);

    errno = 0;
    if (port == 0) {
        impl_->port = http.bind_to_any_port(host);
        if (impl_->port <= 0)
            throw std::system_error(errno ? errno : EADDRINUSE, std::generic_category(),
                                    "bind " + host);
    } else {
        if (!http.bind_to_port(host, port))
            throw std::system_error(errno ? errno : EADDRINUSE, std::generic_category(),
                                    "bind " + host + ":" + std::to_string(port));
        impl_->port = port;
    }
}

Server::~Server() {
    stop();
}

int Server::port() const {
    return impl_->port;
}

void Server::serve() {
    impl_->entered = true;
    if (!impl_->stopped) impl_->http.listen_after_bind();
    impl_->returned = true;
}

void Server::stop() {
    impl_->stopped = true;
    // serve() may be between its check and the start of the loop: wait for the loop
    while (impl_->entered && !impl_->returned && !impl_->http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->http.stop();
}

}  // namespace web
