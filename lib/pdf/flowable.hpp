#pragma once
#include <memory>
#include <vector>

#include "lib/pdf/canvas.hpp"
#include "lib/pdf/geometry.hpp"

// A flowable measures itself for the room offered (wrap), may split into parts
// that fill the rest of a frame and the next ones (split), and draws itself with
// its bottom-left corner at a page position (draw).
namespace pdf {

class Flowable;
using FlowablePtr = std::shared_ptr<Flowable>;

class Flowable {
  public:
    virtual ~Flowable() = default;
    virtual Size wrap(double avail_w, double avail_h) = 0;
    // Parts that replace this flowable when it does not fit; the first part must
    // fit into avail_h. Empty: cannot split here.
    virtual std::vector<FlowablePtr> split(double /*avail_w*/, double /*avail_h*/) { return {}; }
    // Like split, at the top of an empty frame, where giving up is not an option.
    virtual std::vector<FlowablePtr> split_forced(double avail_w, double avail_h) {
        return split(avail_w, avail_h);
    }
    virtual void draw(Canvas& canvas, double x, double y) = 0;
    virtual double space_before() const { return 0; }
    virtual double space_after() const { return 0; }
    // Placement in the frame when narrower than the frame.
    virtual Align h_align() const { return Align::left; }
    // Drawn cut off: a forced part that leaves content out.
    virtual bool cut() const { return false; }
};

class Spacer : public Flowable {
  public:
    Spacer(double width, double height) : w_(width), h_(height) {}
    Size wrap(double, double) override { return {w_, h_}; }
    void draw(Canvas&, double, double) override {}

  private:
    double w_, h_;
};

// Ends the page; ignored on a page that has nothing yet.
class PageBreak : public Flowable {
  public:
    Size wrap(double, double) override { return {0, 0}; }
    void draw(Canvas&, double, double) override {}
};

// Its flowables go on one page: moved whole to the next page when they do not
// fit into the rest of this one, run on normally when taller than a page.
class KeepTogether : public Flowable {
  public:
    explicit KeepTogether(std::vector<FlowablePtr> content) : content_(std::move(content)) {}
    const std::vector<FlowablePtr>& content() const { return content_; }
    Size wrap(double avail_w, double avail_h) override;
    void draw(Canvas&, double, double) override {}

  private:
    std::vector<FlowablePtr> content_;
};

// A JPEG picture drawn at a fixed size.
class Image : public Flowable {
  public:
    Image(JpegImage img, double width, double height, Align align = Align::center)
        : img_(std::move(img)), w_(width), h_(height), align_(align) {}
    Size wrap(double, double) override { return {w_, h_}; }
    void draw(Canvas& c, double x, double y) override { c.draw_jpeg(img_, x, y, w_, h_); }
    Align h_align() const override { return align_; }

  private:
    JpegImage img_;
    double w_, h_;
    Align align_;
};

// Height of a stack of flowables with the gaps between them.
double stack_height(const std::vector<FlowablePtr>& items, double avail_w, double avail_h,
                    double* max_width = nullptr);

}  // namespace pdf
