// Contrast of colours as WCAG 2 measures it, and the brand gradient that every filled control
// with text on it uses (the sign-in button, the account tile, the panel's sign-in button).
// Header-only on QRgb, so that the service's panel shares it without the GUI library.
#pragma once

#include "palette.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Contrast {

// The least contrast of text on a filled control (WCAG 2, level AA, normal text).
inline constexpr double minimumForText = 4.5;

[[nodiscard]] inline double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

[[nodiscard]] inline double luminance(QRgb colour)
{
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

[[nodiscard]] inline double ratio(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour moved towards black (for a light ink) or white (for a dark one), keeping its
// hue, just far enough to stand `target` against the ink.
[[nodiscard]] inline QRgb against(QRgb colour, QRgb ink, double target)
{
    const bool lightInk = luminance(ink) > luminance(colour);
    for (int step = 0; step <= 100; ++step) {
        const double k = step / 100.0;
        const auto move = [&](int c) {
            return int(std::lround(lightInk ? c * (1.0 - k) : c + (255 - c) * k));
        };
        const QRgb moved = qRgb(move(qRed(colour)), move(qGreen(colour)), move(qBlue(colour)));
        if (ratio(moved, ink) >= target)
            return moved;
    }
    return lightInk ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

[[nodiscard]] inline QRgb role(const Palette::Role *roles, std::size_t count, const char *name)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(roles[i].name, name) == 0)
            return roles[i].argb;
    }
    return qRgb(0, 0, 0);
}

// The primary-to-secondary gradient with the ink of its label: the scheme's onPrimary, and
// each stop moved only as far as the label needs (a little beyond 4.5 : 1, so that the
// blend between the stops stays above it too).
struct Gradient
{
    QRgb start;
    QRgb end;
    QRgb ink;
};

[[nodiscard]] inline Gradient brandGradient(bool dark)
{
    const Palette::Role *roles = dark ? Palette::dark : Palette::light;
    const std::size_t count = dark ? std::size(Palette::dark) : std::size(Palette::light);
    const QRgb ink = role(roles, count, "onPrimary");
    constexpr double target = minimumForText + 0.2;
    return {against(role(roles, count, "primary"), ink, target),
            against(role(roles, count, "secondary"), ink, target), ink};
}

}  // namespace Contrast
