/*
 * Reads and writes decimal text whatever the locale, since std::from_chars and std::to_chars never
 * consult it. readDecimal accepts only an optional minus, digits, and optionally a point followed
 * by more digits, and it sets value only on success. formatDecimal writes fixed-point text with
 * trailing zeros and a bare point trimmed.
 */
#include "decimal_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vistamo::text {

bool readDecimal(const std::string& text, double& value) {
    size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    const auto digits = [&text](size_t from) {
        size_t k = from;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9')
            ++k;
        return k - from;
    };
    const size_t whole = digits(at);
    if (whole == 0)
        return false;
    at += whole;
    if (at < text.size()) {
        // Anything after the whole digits must be a point and at least one digit reaching the end,
        // so "5." and "1e1" fail here.
        if (text[at] != '.' || digits(at + 1) == 0 || at + 1 + digits(at + 1) != text.size())
            return false;
    }
    double read = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

std::string formatDecimal(double value, int decimals) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0, std::chars_format::fixed,
                      decimals);
    std::string t = error == std::errc() ? std::string(buffer, end) : std::string("0");
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0')
            t.pop_back();
        if (t.back() == '.')
            t.pop_back();
    }
    // -0.004 at two decimals gives "-0.00", which is trimmed to "-0" and written "0".
    return t == "-0" ? std::string("0") : t;
}

}  // namespace vistamo::text
