#pragma once

#include <QString>

#include <cstdint>

// The arithmetic of the two-cursor read-out: the difference between the point under the
// cursor line and the point of the placed second line.

// a - b, rounded to 12 significant digits of the larger of the two, so that the binary
// remainder of a subtraction (1.2345 - 1.234 = 0.000499999999999945) reads as the reader
// expects (0.0005) while differences of tiny readings keep their digits.
double value_difference(double a, double b);

// A time difference as the read-out shows it: "0:00:12", "-1:02:03", and with whole days
// in front, "2 d 9:00:00".
QString time_difference_text(std::int64_t seconds);
