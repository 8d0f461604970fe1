// The registry's "alan" beside the measured area: reading the registry's text and telling
// how far the two lie apart.
#pragma once

#include <optional>
#include <string_view>

// Square metres from the registry's text. Turkish-formatted texts ("2.372,25", "812,5",
// "1.250.000": dots group thousands, the comma is the decimal mark) and plain numbers
// ("812.5", the text form of a JSON number) are read: a single dot without a comma is taken
// as a decimal point.
// White space and a trailing "m²" or "m2" are allowed. Anything else, and negative values,
// give nothing.
[[nodiscard]] std::optional<double> parseRegistryArea(std::string_view text);

struct AreaComparison
{
    double registry = 0;
    double measured = 0;
    // measured - registry, square metres.
    double difference = 0;
    // The difference in percent of the registry's area; absent when that area is 0.
    std::optional<double> percent;
    // More than 1 % apart (or any difference against a registry area of 0): usually an
    // out-of-date record or the wrong parcel.
    bool marked = false;

    static constexpr double markPercent = 1.0;
    [[nodiscard]] static AreaComparison of(double registry, double measured);
};
