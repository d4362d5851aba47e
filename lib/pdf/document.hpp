#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/pdf/canvas.hpp"
#include "lib/pdf/flowable.hpp"

// The document builder: flows a story through one frame per page, runs the page
// callbacks and writes the PDF into memory. Layout runs first and drawing after
// it, so page callbacks know the true page count.
namespace pdf {

using PageCallback = std::function<void(Canvas&)>;

struct PageSetup {
    double width = A4_WIDTH, height = A4_HEIGHT;
    double left = 72, right = 72, top = 72, bottom = 72;
    double frame_padding = 6;  // inside the margins, on every side

    static PageSetup a4_portrait(double left, double right, double top, double bottom);
    static PageSetup a4_landscape(double left, double right, double top, double bottom);
    double frame_width() const { return width - left - right - 2 * frame_padding; }
};

struct Document {
    PageSetup page;
    std::string title, author;
    PageCallback on_first_page;   // drawn before the page's flowables
    PageCallback on_later_pages;  // pages 2, 3, ...
};

struct BuildResult {
    std::string pdf;
    int pages = 0;
    // Pages on which content taller than a whole page was drawn cut off (an indivisible
    // flowable, a table row), in order, once per cut piece.
    std::vector<int> clipped_pages;
};

// A story laid out on pages, ready to be written; holds on to its flowables.
class LaidOut {
  public:
    int pages() const;
    // Writes the PDF of this layout (on a layout thread).
    BuildResult write() const;

  private:
    struct Data;
    std::shared_ptr<const Data> d_;
    friend LaidOut lay_out(const Document& doc, const std::vector<FlowablePtr>& story);
};
// Lays the story out without drawing: measure and build in one, for callers that
// decide by the page count whether to write.
LaidOut lay_out(const Document& doc, const std::vector<FlowablePtr>& story);

// Lays the story out and writes the PDF.
BuildResult build(const Document& doc, const std::vector<FlowablePtr>& story);
// Lays the story out only (no PDF, no drawing) and returns the page count.
int measure(const Document& doc, const std::vector<FlowablePtr>& story);

// Lets go of a story whose document is written: its flowables are freed on a layout thread,
// where they were laid out, and the caller does not wait for it.
void release_later(std::vector<FlowablePtr>&& story);

// Runs fn on one of the long-lived layout threads, whose pango font maps stay
// warm, and waits for it (inline when already on such a thread). Exceptions pass
// through to the caller. build and measure use it themselves.
void run_on_layout_thread(const std::function<void()>& fn);

}  // namespace pdf
