#include "lib/pdf/document.hpp"

#include <cairo-pdf.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "lib/pdf/join.hpp"
#include "lib/pdf/paragraph.hpp"
#include "lib/pdf/text_batch.hpp"
#include "lib/platform/memory.hpp"

namespace pdf {

PageSetup PageSetup::a4_portrait(double left, double right, double top, double bottom) {
    return {A4_WIDTH, A4_HEIGHT, left, right, top, bottom, 6};
}
PageSetup PageSetup::a4_landscape(double left, double right, double top, double bottom) {
    return {A4_HEIGHT, A4_WIDTH, left, right, top, bottom, 6};
}

namespace {

constexpr double EPS = 1e-6;
constexpr size_t MAX_PAGES = 20000;

struct Placed {
    FlowablePtr f;
    double x, y;
    bool clip;
};
using Pages = std::vector<std::vector<Placed>>;

Pages lay_pages(const Document& doc, const std::vector<FlowablePtr>& story) {
    const SharedLayoutScope geteilt;
    const PageSetup& p = doc.page;
    const double fx = p.left + p.frame_padding;
    const double fw = p.frame_width();
    const double ftop = p.height - p.top - p.frame_padding;
    const double fbot = p.bottom + p.frame_padding;
    const double full_h = ftop - fbot;
    if (fw <= 0 || full_h <= 0) throw std::invalid_argument("page margins leave no room");

    Pages pages(1);
    double y = ftop;
    bool at_top = true;
    auto new_page = [&] {
        if (pages.size() >= MAX_PAGES) throw std::runtime_error("document has too many pages");
        pages.emplace_back();
        y = ftop;
        at_top = true;
    };
    auto x_for = [&](const Flowable& f, double w) {
        switch (f.h_align()) {
            case Align::center:
                return fx + (fw - w) / 2;
            case Align::right:
                return fx + fw - w;
            default:
                return fx;
        }
    };
    auto push_front = [](std::deque<FlowablePtr>& q, const std::vector<FlowablePtr>& parts) {
        q.insert(q.begin(), parts.begin(), parts.end());
    };

    std::deque<FlowablePtr> q(story.begin(), story.end());
    size_t steps = 0;
    while (!q.empty()) {
        if (++steps > 50'000'000) throw std::runtime_error("layout does not progress");
        FlowablePtr f = q.front();
        q.pop_front();
        if (!f) continue;
        if (dynamic_cast<PageBreak*>(f.get())) {
            if (!at_top) new_page();
            continue;
        }
        if (auto* kt = dynamic_cast<KeepTogether*>(f.get())) {
            const auto& content = kt->content();
            if (content.empty()) continue;
            double sb = at_top ? 0 : content.front()->space_before();
            double h = kt->wrap(fw, full_h).h;
            if (!at_top && h + sb > y - fbot + EPS && h <= full_h + EPS) {
                new_page();
                q.push_front(f);
            } else {
                push_front(q, content);
            }
            continue;
        }
        const double sb = at_top ? 0 : f->space_before();
        const double avail = y - fbot - sb;
        Size s = f->wrap(fw, avail);
        if (s.h <= avail + EPS) {
            pages.back().push_back({f, x_for(*f, s.w), y - sb - s.h, false});
            y -= sb + s.h + f->space_after();
            y = std::max(y, fbot);
            at_top = false;
            continue;
        }
        auto parts = f->split(fw, avail);
        if (!parts.empty()) {
            push_front(q, parts);
            continue;
        }
        if (!at_top) {
            new_page();
            q.push_front(f);
            continue;
        }
        parts = f->split_forced(fw, avail);
        if (!parts.empty()) {
            push_front(q, parts);
            continue;
        }
        // Taller than a whole page and not divisible: drawn cut to the frame.
        pages.back().push_back({f, x_for(*f, s.w), ftop - s.h, true});
        y = fbot;
        at_top = false;
        if (!q.empty()) new_page();
    }
    return pages;
}

cairo_status_t write_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Draws pages [from, to) of the document into a PDF of their own, numbered as in the whole;
// the numbers of pages whose content was cut go to `clipped`.
std::string draw_pages(const Document& doc, const Pages& pages, size_t from, size_t to,
                       std::vector<int>& clipped) {
    const SharedLayoutScope geteilt;
    const PageSetup& p = doc.page;
    const int total = static_cast<int>(pages.size());
    std::string pdf;
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
        cairo_pdf_surface_create_for_stream(write_to_string, &pdf, p.width, p.height));
    if (!doc.title.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, doc.title.c_str());
    if (!doc.author.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR,
                                       doc.author.c_str());
    {
        std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
        detail::TextBatch batch(cr.get());
        const double fbot = p.bottom + p.frame_padding;
        const double ftop = p.height - p.top - p.frame_padding;
        for (size_t i = from; i < to; ++i) {
            const int n = static_cast<int>(i + 1);
            Canvas canvas(cr.get(), p.width, p.height, n, total, &batch);
            const PageCallback& cb = i == 0 ? doc.on_first_page : doc.on_later_pages;
            if (cb) {
                cairo_save(cr.get());
                cb(canvas);
                batch.before_restore();
                cairo_restore(cr.get());
            }
            for (const auto& pl : pages[i]) {
                if (pl.clip || pl.f->cut()) clipped.push_back(n);
                Canvas c(cr.get(), p.width, p.height, n, total, &batch);
                cairo_save(cr.get());
                if (pl.clip) c.clip_rect(0, fbot, p.width, ftop - fbot);
                pl.f->draw(c, pl.x, pl.y);
                batch.before_restore();
                cairo_restore(cr.get());
            }
            batch.new_page();
            cairo_show_page(cr.get());
        }
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(std::string("PDF drawing failed: ") +
                                     cairo_status_to_string(cairo_status(cr.get())));
    }
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("PDF output failed: ") +
                                 cairo_status_to_string(cairo_surface_status(surface.get())));
    return pdf;
}

// Long-lived threads: pango keeps one font map per thread, so building on a few warm threads
// avoids loading fonts anew for every request.
class Pool {
  public:
    explicit Pool(unsigned n) {
        for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }
    unsigned size() const { return static_cast<unsigned>(threads_.size()); }
    void run(const std::function<void()>& fn) {
        if (current_ == this) {
            fn();
            return;
        }
        submit(fn).get();
    }
    // Runs fn on one of the threads; the future brings its end or its exception.
    std::future<void> submit(std::function<void()> fn) {
        std::packaged_task<void()> task(std::move(fn));
        auto fut = task.get_future();
        {
            std::lock_guard lock(m_);
            tasks_.push_back(std::move(task));
        }
        cv_.notify_one();
        return fut;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::packaged_task<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
    static thread_local const Pool* current_;

    void work() {
        current_ = this;
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
};

thread_local const Pool* Pool::current_ = nullptr;

Pool& pool() {
    static Pool p(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    return p;
}

// Threads that only draw pages of documents laid out elsewhere. They never wait for other
// tasks, so a layout thread waiting for them cannot block them. Fonts of the layout thread are
// touched there only through the engine's guarded calls (`detail::font_guard`).
Pool& drawing_pool() {
    static Pool p(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return p;
}

// A long document is drawn in parts side by side: cairo's PDF output costs about a
// microsecond a glyph, which for a report of a few hundred pages is most of its time.
// Parts are long enough that joining them costs little against drawing them.
constexpr size_t PAGES_PER_PART = 8;

BuildResult write_pdf(const Document& doc, const Pages& pages) {
    BuildResult result;
    result.pages = static_cast<int>(pages.size());
    const size_t n = pages.size();
    const size_t k = std::min<size_t>(drawing_pool().size(), n / PAGES_PER_PART);
    if (k < 2) {
        result.pdf = draw_pages(doc, pages, 0, n, result.clipped_pages);
        return result;
    }
    std::vector<std::string> parts(k);
    std::vector<std::vector<int>> clipped(k);
    std::vector<std::future<void>> done;
    for (size_t i = 0; i < k; ++i)
        done.push_back(drawing_pool().submit(
            [&, i] { parts[i] = draw_pages(doc, pages, n * i / k, n * (i + 1) / k, clipped[i]); }));
    // every part must have ended before its pages' flowables may be touched again
    std::exception_ptr fehler;
    for (auto& f : done) try {
            f.get();
        } catch (...) {
            if (!fehler) fehler = std::current_exception();
        }
    if (fehler) std::rethrow_exception(fehler);
    for (const auto& c : clipped)
        result.clipped_pages.insert(result.clipped_pages.end(), c.begin(), c.end());
    result.pdf = join(parts);
    return result;
}

}  // namespace

void run_on_layout_thread(const std::function<void()>& fn) {
    pool().run(fn);
}

void release_later(std::vector<FlowablePtr>&& story) {
    if (story.empty()) return;
    // nobody waits for the future: the story is gone when the task has run. Freed after the
    // answer went out, its memory would stay resident until the next large answer gave the
    // heap back, so freeing it asks for that too.
    pool().submit([kept = std::make_shared<std::vector<FlowablePtr>>(std::move(story))]() mutable {
        kept.reset();
        platform::release_free_memory_soon();
    });
}

BuildResult build(const Document& doc, const std::vector<FlowablePtr>& story) {
    BuildResult r;
    run_on_layout_thread([&] {
        const SharedLayoutScope geteilt;
        r = write_pdf(doc, lay_pages(doc, story));
    });
    return r;
}

int measure(const Document& doc, const std::vector<FlowablePtr>& story) {
    int n = 0;
    run_on_layout_thread([&] { n = static_cast<int>(lay_pages(doc, story).size()); });
    return n;
}

struct LaidOut::Data {
    Document doc;
    std::vector<FlowablePtr> story;
    Pages pages;
};

LaidOut lay_out(const Document& doc, const std::vector<FlowablePtr>& story) {
    auto d = std::make_shared<LaidOut::Data>(LaidOut::Data{doc, story, {}});
    run_on_layout_thread([&] { d->pages = lay_pages(d->doc, d->story); });
    LaidOut l;
    l.d_ = std::move(d);
    return l;
}

int LaidOut::pages() const {
    return static_cast<int>(d_->pages.size());
}

BuildResult LaidOut::write() const {
    BuildResult r;
    run_on_layout_thread([&] { r = write_pdf(d_->doc, d_->pages); });
    return r;
}

}  // namespace pdf
