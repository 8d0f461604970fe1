/*
 * Picks map scales and scale-bar lengths from the 1, 2, 5 series of powers of ten; the two
 * functions share no state.
 */
#include "mapscale.h"

#include <cmath>
#include <initializer_list>

namespace {

double sizeOrZero(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0;
}

}  // namespace

long long standardScaleDenominator(double widthMetres, double heightMetres, double paperWidthMm,
                                   double paperHeightMm)
{
    const double width = sizeOrZero(widthMetres) * 1000.0;
    const double height = sizeOrZero(heightMetres) * 1000.0;
    const long long steps[] = {1, 2, 5};
    long long power = 100;
    std::size_t step = 2;  // 5 × 100 = 500 first
    // 10^15 is far beyond any parcel; it only stops paper too small for anything.
    while (power <= 100'000'000'000'000LL) {
        const long long denominator = steps[step] * power;
        // A 120 m by 80 m extent on 180 by 250 mm paper is 120 000 mm wide: 500 gives 240 mm, too
        // wide; the next step, 1000, gives 120 by 80 mm and fits.
        if (width / double(denominator) <= paperWidthMm &&
            height / double(denominator) <= paperHeightMm)
            return denominator;
        if (++step == 3) {
            step = 0;
            power *= 10;
        }
    }
    return 5 * power;
}

double roundLengthAtMost(double maxLength)
{
    // For 730 the decade is 100, and 5 × 100 = 500 is the first step not above it.
    const double power = std::pow(10.0, std::floor(std::log10(maxLength)));
    for (double step : {5.0, 2.0, 1.0}) {
        if (step * power <= maxLength)
            return step * power;
    }
    return power;
}
