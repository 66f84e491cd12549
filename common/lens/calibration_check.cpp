#include "calibration_check.h"

#include "calibration_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vistamo::lens {
namespace {

// A finite decimal number filling the whole token (blanks around allowed):
// [sign] digits [. digits] [e [sign] digits]. No hex, "inf" or "nan", which
// strtod would take and the readers of the text would not.
bool plainDecimal(const std::string& token, double& value) {
    const char* begin = token.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    const char* p = begin;
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9';)
            ++p;
    if (p == digits || (p == digits + 1 && *digits == '.'))
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!(*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    const char* end = p;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p != '\0')
        return false;
    // The syntax is checked above; from_chars reads it with a point in
    // every locale (strtod would follow the program's).
    const char* first = *begin == '+' ? begin + 1 : begin;
    if (std::from_chars(first, end, value, std::chars_format::general).ec != std::errc())
        return false;
    return std::isfinite(value) && std::fabs(value) < 1e9;
}

// A whole-pixel field must read as more than 0 (the readers take a token's
// leading integer: "0.7" is 0); value is the token read as a decimal.
std::string positiveWhole(const std::string& token, double value, const char* what) {
    const int whole = readInteger(token);
    if (whole > 0)
        return {};
    // 0.0001 is 0 to the stitch, though the text says more than nothing: it
    // says so, quoted.
    if (whole == 0 && value > 0)
        return std::string(what) + " is 0 as a whole number of pixels (\"" + token.substr(0, 24) + "\")";
    return std::string(what) + " is " + (whole == 0 ? "0" : "negative");
}

// A field of view, read as a float (7e-70 is 0 there), must be above 0.
std::string positiveAngle(float value, const char* what) {
    if (value > 0)
        return {};
    return std::string(what) + " is " + (value == 0 ? "0" : "negative");
}

}  // namespace

std::string calibrationProblem(const std::string& text) {
    const CalibrationRecord r = readCalibration(text);
    if (!r.device)
        return {};
    const size_t needed = r.device->recordTokens;
    const std::vector<std::string>& t = r.tokens;
    if (t.size() < needed)
        return "the calibration cannot be used: it has " + std::to_string(t.size()) + " numbers, its layout needs " +
               std::to_string(needed);
    std::vector<double> v(needed);
    for (size_t k = 0; k < needed; ++k)
        if (!plainDecimal(t[k], v[k]))
            return "the calibration cannot be used: number " + std::to_string(k + 1) + " (\"" + t[k].substr(0, 24) +
                   "\") is not a finite number";

    std::string problem;
    auto check = [&problem](const std::string& p) {
        if (problem.empty())
            problem = p;
    };
    if (r.device->layout == CalibLayout::SingleLens) {
        // A radius of 10 or less asks for the circle to be found on the
        // picture, which then supplies every other number.
        // Both ways of reading the radius must ask for it ("83E-70" is 83
        // to an integer reader, nearly 0 to a decimal one).
        if (v[1] <= 10 && r.lenses[0].radius <= 10)
            return {};
        check(positiveWhole(t[4], v[4], "the calibration width"));
        check(positiveWhole(t[5], v[5], "the calibration height"));
        check(positiveAngle(r.fov, "the field of view"));
        if (r.fov > 360)
            check("the field of view is over 360 degrees");
    } else {
        check(positiveWhole(t[1], v[1], "the first lens radius"));
        check(positiveWhole(t[7], v[7], "the second lens radius"));
        check(positiveWhole(t[13], v[13], "the calibration width"));
        check(positiveWhole(t[14], v[14], "the calibration height"));
        check(positiveAngle(r.fov, "the field of view"));
        check(positiveAngle(r.fov2, "the second field of view"));
        if (r.fov > 360 || r.fov2 > 360)
            check("the field of view is over 360 degrees");
    }
    return problem.empty() ? problem : "the calibration cannot be used: " + problem;
}

}  // namespace vistamo::lens
