/*
 * Reads the calibration text into one record. deviceTypeOf picks the device type from the text's
 * first two characters, and that type's layout fixes which token holds which field. Tokens are
 * read by index through two readers: readInteger takes a whole number and readNumber a float, and
 * both saturate instead of failing. readCalibration fills every field from fixed token positions,
 * and CalibrationRecord::integer and number give 0 past the last token, so a short text leaves its
 * later fields at 0.
 */
#include "calibration_text.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

#include "calib_tokens.h"

namespace vistamo::lens {
namespace {

// The one table of device types.
constexpr DeviceType kDeviceTypes[] = {
    {'2', CalibLayout::TwoLens, MediaKind::Standard, 19, 18, 19},
    {'3', CalibLayout::TwoLens, MediaKind::Standard, 19, 18, 19},
    {'4', CalibLayout::TwoLens, MediaKind::Standard, 18, 18, 19},
    {'5', CalibLayout::SingleLens, MediaKind::Sphere, 10, 10, 10},
    {'6', CalibLayout::TwoLens, MediaKind::Twins, 27, 26, 27},
};

// Returns the index of the first non-blank character, or the size if the token is all blanks, so
// both readers then find no digits.
size_t skipBlanks(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

}  // namespace

const DeviceType* deviceTypeOf(const std::string& text) {
    // "6" alone and "61_" give null, as does a first character that is not in the table.
    if (text.size() < 2 || text[1] != '_')
        return nullptr;
    for (const DeviceType& type : kDeviceTypes)
        if (type.code == text[0])
            return &type;
    return nullptr;
}

int readInteger(const std::string& token) {
    size_t i = skipBlanks(token);
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    int64_t value = 0;
    bool overflow = false;
    for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i) {
        if (!overflow) {
            value = value * 10 + (token[i] - '0');
            // Digits are no longer added once the value passes 2^32, so int64 cannot overflow:
            // "99999999999" stops there and gives INT_MAX, and a minus sign gives INT_MIN.
            overflow = value > int64_t(1) << 32;
        }
    }
    if (overflow)
        return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    value = negative ? -value : value;
    // This catches values between INT32_MAX and 2^32: "3000000000" gives 2147483647, while
    // "-2147483648" comes back exact.
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int(value);
}

float readNumber(const std::string& token) {
    size_t i = skipBlanks(token);
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    // Like a stream, accept only a decimal number here: no "inf" or "nan".
    if (i >= token.size() || !(std::isdigit(static_cast<unsigned char>(token[i])) || token[i] == '.'))
        return 0;
    float value = 0;
    const char* first = token.data() + i;
    const char* last = token.data() + token.size();
    // from_chars stops at the first character that cannot continue the number, so "3abc" reads 3.
    // The sign was already taken off above, so "+" and "-" are handled alike.
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Decide overflow against underflow by the decimal exponent's sign.
        double probe = 0;
        std::from_chars(first, last, probe, std::chars_format::general);
        // "1e50" probes as 1e50 and gives FLT_MAX; "1e-50" probes below 1 and gives 0.
        value = probe > 1.0 ? std::numeric_limits<float>::max() : 0.0f;
    } else if (result.ec != std::errc()) {
        value = 0;
    }
    // The sign goes on last, so "-1e50" gives -FLT_MAX.
    return negative ? -value : value;
}

CalibrationRecord readCalibration(const std::string& text) {
    CalibrationRecord r;
    r.text = text;
    r.device = deviceTypeOf(text);
    r.tokens = splitCalibText(text);
    // Set even for an unknown type, so token 0 is still read as a whole number.
    r.deviceType = r.integer(0);
    // With no known layout, only text, tokens and deviceType are filled; every other field stays
    // 0.
    if (!r.device)
        return r;
    if (r.device->layout == CalibLayout::SingleLens) {
        CalibLens& lens = r.lenses[0];
        lens.radius = r.integer(1);
        lens.centerX = r.integer(2);
        lens.centerY = r.integer(3);
        r.calibWidth = r.integer(4);
        r.calibHeight = r.integer(5);
        r.fov = r.number(6);
        lens.coefA = r.number(7);
        lens.coefB = r.number(8);
        lens.coefC = r.number(9);
        return r;
    }
    for (size_t k = 0; k < 2; ++k) {
        CalibLens& lens = r.lenses[k];
        // Lens 0 takes tokens 1 to 6 and lens 1 takes tokens 7 to 12.
        const size_t base = 1 + 6 * k;
        lens.radius = r.integer(base);
        lens.centerX = r.integer(base + 1);
        lens.centerY = r.integer(base + 2);
        lens.yaw = r.number(base + 3);
        lens.pitch = r.number(base + 4);
        lens.roll = r.number(base + 5);
    }
    r.calibWidth = r.integer(13);
    r.calibHeight = r.integer(14);
    switch (r.device->code) {
    case '4':
        r.fov = r.number(15);
        r.fov2 = r.number(16);
        // Type 4 holds one coefficient for both lenses; coefA and coefB stay 0.
        r.lenses[0].coefC = r.lenses[1].coefC = r.number(17);
        break;
    case '6':
        r.offsetX = r.number(15);
        r.offsetY = r.number(16);
        r.aux1 = r.number(17);
        r.aux2 = r.number(18);
        for (size_t k = 0; k < 2; ++k) {
            // Lens 0's coefficients are tokens 19 to 21, lens 1's are 22 to 24.
            const size_t base = 19 + 3 * k;
            r.lenses[k].coefA = r.number(base);
            r.lenses[k].coefB = r.number(base + 1);
            r.lenses[k].coefC = r.number(base + 2);
        }
        r.fov = r.number(25);
        r.fov2 = r.number(26);
        break;
    default:
        r.panoWidth = r.integer(15);
        r.panoHeight = r.integer(16);
        r.fov = r.number(17);
        r.fov2 = r.number(18);
        break;
    }
    return r;
}

}  // namespace vistamo::lens
