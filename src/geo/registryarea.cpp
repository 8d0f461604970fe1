/*
 * Reads the registry's area text into square metres and compares it with a measured area.
 * parseRegistryArea trims blanks and a unit, decides from the comma and the dots which is the
 * decimal mark and which group thousands, checks each part is digits, then rebuilds a plain dotted
 * number for std::from_chars.
 */
#include "registryarea.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "1.234.567": groups of three digits after the first group of one to three.
bool isGroupedInteger(std::string_view text)
{
    // With no dot, head is the whole text and the loop never runs: "123" passes, "1234" does not.
    std::size_t dot = text.find('.');
    std::string_view head = text.substr(0, dot);
    if (!isDigits(head) || head.size() > 3)
        return false;
    while (dot != std::string_view::npos) {
        text.remove_prefix(dot + 1);
        dot = text.find('.');
        // Every later group must be exactly three digits: "1.23" and "1.2345" fail.
        if (text.substr(0, dot).size() != 3 || !isDigits(text.substr(0, dot)))
            return false;
    }
    return true;
}

}  // namespace

std::optional<double> parseRegistryArea(std::string_view text)
{
    text = trimmed(text);
    // Only the first matching unit is stripped, then the blanks before it.
    for (std::string_view unit : {std::string_view("m²"), std::string_view("m2")}) {
        if (text.size() >= unit.size() && text.substr(text.size() - unit.size()) == unit) {
            text = trimmed(text.substr(0, text.size() - unit.size()));
            break;
        }
    }
    std::string_view integer = text, fraction;
    const std::size_t comma = text.find(',');
    const std::size_t dots = std::size_t(std::count(text.begin(), text.end(), '.'));
    // With a comma, dots may only group the integer part: "2.372,25" gives integer "2.372" and
    // fraction "25".
    if (comma != std::string_view::npos) {
        integer = text.substr(0, comma);
        fraction = text.substr(comma + 1);
        if (!isDigits(fraction) ||
            (integer.find('.') != std::string_view::npos ? !isGroupedInteger(integer)
                                                         : !isDigits(integer)))
            return std::nullopt;
    } else if (dots > 1) {
        // Two or more dots without a comma must be thousands groups, so "1.250.000" passes and
        // "1.25.0" fails.
        if (!isGroupedInteger(text))
            return std::nullopt;
    } else if (dots == 1) {
        const std::size_t dot = text.find('.');
        integer = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        if (!isDigits(integer) || !isDigits(fraction))
            return std::nullopt;
    } else if (!isDigits(text)) {
        return std::nullopt;
    }
    // Dots leave the integer part and the fraction joins with a dot: "2.372,25" becomes "2372.25".
    std::string plain;
    for (char c : integer) {
        if (c != '.')
            plain += c;
    }
    if (!fraction.empty())
        plain += '.' + std::string(fraction);
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A value out of range, or text not read in full, is refused.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

AreaComparison AreaComparison::of(double registry, double measured)
{
    AreaComparison comparison;
    comparison.registry = registry;
    comparison.measured = measured;
    comparison.difference = measured - registry;
    if (registry > 0) {
        comparison.percent = comparison.difference / registry * 100.0;
        // Registry 1000 against measured 1012 gives difference 12 and percent 1.2, above 1, so
        // marked.
        comparison.marked = std::abs(*comparison.percent) > markPercent;
    } else {
        comparison.marked = comparison.difference != 0;
    }
    return comparison;
}
