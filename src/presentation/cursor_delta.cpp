#include "presentation/cursor_delta.h"

#include <algorithm>
#include <cmath>

double value_difference(double a, double b) {
    const double d = a - b;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    if (d == 0 || !std::isfinite(d) || larger == 0)
        return d;
    // The quantum is a power of ten; dividing by an exact power of ten rounds correctly,
    // multiplying by an inexact small one would not.
    const int e = int(std::floor(std::log10(larger))) - 11;
    if (e >= 0)
        return d; // a difference of values this large has no fraction to tidy
    const double scale = std::pow(10.0, -e);
    if (!std::isfinite(scale) || std::fabs(d) * scale > 9e15)
        return d;
    return std::nearbyint(d * scale) / scale;
}

QString time_difference_text(std::int64_t seconds) {
    const bool negative = seconds < 0;
    // Unsigned, so that even the most negative count has a magnitude.
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(seconds) : std::uint64_t(seconds);
    const std::uint64_t days = magnitude / 86400;
    const std::uint64_t rest = magnitude % 86400;
    QString text = negative ? QStringLiteral("-") : QString();
    if (days > 0)
        text += QString::number(days) + QStringLiteral(" d ");
    return text + QStringLiteral("%1:%2:%3")
                      .arg(rest / 3600)
                      .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(rest % 60, 2, 10, QLatin1Char('0'));
}
