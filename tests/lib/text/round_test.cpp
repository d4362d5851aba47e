/*
 * Checks rounding to a number of decimals, where the stored binary value decides and a true tie
 * goes to the even digit. 2.675 is stored slightly too low and gives 2.67; 0.125 is exact, so it
 * ties and gives 0.12.
 */
#include <gtest/gtest.h>

#include "lib/text/round.hpp"

TEST(Rundung, HalbZurGeradenAufDemBinaerwert) {
    const std::tuple<double, int, double> faelle[] = {
        {2.675, 2, 2.67},    {0.125, 2, 0.12}, {0.375, 2, 0.38},    {1.005, 2, 1.0},
        {2.5, 0, 2.0},       {3.5, 0, 4.0},    {-0.125, 2, -0.12},  {-2.675, 2, -2.67},
        {1.23456, 3, 1.235}, {0.0005, 3, 0.001}, {0.0625, 3, 0.062}, {0.0015, 3, 0.002},  {12345.678, 2, 12345.68},
        {1e16, 2, 1e16},     {0.285, 2, 0.28}, {10.0 / 3, 2, 3.33}, {0.1 + 0.2, 2, 0.3},
        {125, -1, 120},      {135, -1, 140},   {7.0, 2, 7.0},
    };
    for (const auto& [x, stellen, erwartet] : faelle)
        EXPECT_EQ(text::round_half_even(x, stellen), erwartet) << x << " / " << stellen;
}
