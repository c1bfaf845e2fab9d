/*
 * Checks the conversion between double and the ten-byte extended float TExtended80 in both
 * directions: fixed encodings of a few values, exact round trips for normal, subnormal, largest,
 * infinite and NaN doubles, and round-to-nearest-even when the extended significand holds more
 * bits than a double can keep.
 */
#include "stream/extended_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvex {
namespace {

TEST(ExtendedFloat, KnownEncodings) {
    struct Case {
        double value;
        TExtended80 bytes;
    } cases[] = {
        {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {0.5, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3.0, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}},
        {210000.0, {0, 0, 0, 0, 0, 0, 0x14, 0xCD, 0x10, 0x40}},
    };
    // Each case is checked both ways, so an encoding that reads back correctly but is written
    // differently still fails.
    for (const auto& c : cases) {
        EXPECT_EQ(DoubleToExtended(c.value), c.bytes) << c.value;
        EXPECT_EQ(ExtendedToDouble(c.bytes), c.value) << c.value;
    }
}

TEST(ExtendedFloat, EveryDoubleSurvivesTheRoundTrip) {
    const double values[] = {0.1,
                             -1e300,
                             1e-310 /* subnormal */,
                             210000.9,
                             72.0 / 7.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity()};
    for (double v : values)
        EXPECT_EQ(ExtendedToDouble(DoubleToExtended(v)), v) << v;
    // NaN is checked outside the loop because a NaN never compares equal, not even to itself.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(std::nan("")))));
}

TEST(ExtendedFloat, ExtraPrecisionRoundsToNearestDouble) {
    // 1 + 2^-63: the lowest significand bit set; nearest double is 1.0.
    TExtended80 e = {1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(ExtendedToDouble(e), 1.0);
    // Exact ties go to the even neighbour: 1 + 2^-53 down to 1, 1 + 3 * 2^-53 up to 1 + 2^-51.
    e = {0x00, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(ExtendedToDouble(e), 1.0);
    e = {0x00, 0x0C, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    // Epsilon is 2^-52, so the expected value is 1 + 2^-51, the even neighbour above the tie.
    EXPECT_EQ(ExtendedToDouble(e), 1.0 + 2 * std::numeric_limits<double>::epsilon());
}

} // namespace
} // namespace korvex
