#pragma once
#include <memory>
#include <string>

#include "lib/pdf/flowable.hpp"

namespace pdf {

struct ParagraphStyle {
    std::string name;
    std::string font = "Helvetica";
    double size = 10;
    double leading = 12;  // fixed distance between baselines
    Color color = BLACK;
    Align align = Align::left;
    double space_before = 0;
    double space_after = 0;
    // false: a word wider than the line stays whole and runs past it instead of breaking
    bool break_words = true;
    bool operator==(const ParagraphStyle&) const = default;
};

// While one lives on a thread, paragraphs of equal mark-up, style and width laid out on that
// thread share one layout (tables repeat the same words in many cells), and so do canvas
// strings of equal text and font, measured or drawn. A document's layout and drawing hold one.
class SharedLayoutScope {
  public:
    SharedLayoutScope();
    ~SharedLayoutScope();
    SharedLayoutScope(const SharedLayoutScope&) = delete;
    SharedLayoutScope& operator=(const SharedLayoutScope&) = delete;
};

// Text in inline mark-up, broken into lines at the offered width. Lines sit a
// fixed leading apart; the paragraph splits between lines across frames.
class Paragraph : public Flowable {
  public:
    Paragraph(std::string markup, ParagraphStyle style);

    Size wrap(double avail_w, double avail_h) override;
    std::vector<FlowablePtr> split(double avail_w, double avail_h) override;
    std::vector<FlowablePtr> split_forced(double avail_w, double avail_h) override;
    void draw(Canvas& canvas, double x, double y) override;
    double space_before() const override;
    double space_after() const override;

    const ParagraphStyle& style() const { return *style_; }
    // Number of lines after the last wrap (of this part).
    int line_count() const;

  private:
    struct Laid;
    std::shared_ptr<const std::string> markup_;
    std::shared_ptr<const ParagraphStyle> style_;
    std::shared_ptr<Laid> laid_;
    int first_ = 0, last_ = -1;  // line range of this part; last_ < 0: to the end
    bool is_head_ = true, is_tail_ = true;

    void layout(double avail_w);
    std::vector<FlowablePtr> split_at(double avail_w, double avail_h, int min_lines);
};

}  // namespace pdf
