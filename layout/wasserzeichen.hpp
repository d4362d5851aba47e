#pragma once
// The faded house photo behind a letter's price table: takes no room in the flow
// and paints the page below its own position, clipped above the closing zone.
#include "lib/pdf/flowable.hpp"
#include "lib/pdf/image.hpp"

namespace layout {

class Wasserzeichen : public pdf::Flowable {
  public:
    // `reserve_h` is read when drawn: the room kept for the closing block.
    Wasserzeichen(pdf::JpegImage bild, const double& reserve_h)
        : bild_(std::move(bild)), reserve_h_(reserve_h) {}
    pdf::Size wrap(double, double) override { return {0, 0}; }
    void draw(pdf::Canvas& c, double x, double y) override;

  private:
    pdf::JpegImage bild_;
    const double& reserve_h_;
};

}  // namespace layout
