#pragma once
// The one rounding of money and figures: half to even on the exact binary value,
// as a decimal calculator would see the stored double (2.675 -> 2.67, 0.125 -> 0.12).
namespace text {

// Rounds x to `digits` decimals (0..9); negative digits round to tens, hundreds...
double round_half_even(double x, int digits = 2);

}  // namespace text
