// Standard map scales for drawing an outline on paper, and round lengths for scale bars.
#pragma once

// The largest standard scale at which an extent of width × height metres fits on
// paperWidth × paperHeight millimetres, as its denominator: the first of 500, 1000, 2000, 5000,
// 10 000, 20 000, 50 000, … (1, 2, 5 times a power of ten from 500 on). Non-finite or
// negative sizes count as 0.
[[nodiscard]] long long standardScaleDenominator(double widthMetres, double heightMetres,
                                                 double paperWidthMm, double paperHeightMm);

// 1, 2 or 5 times a power of ten: the largest such length not above maxLength (which must be
// above 0), for a scale bar that stays within the room it has.
[[nodiscard]] double roundLengthAtMost(double maxLength);
