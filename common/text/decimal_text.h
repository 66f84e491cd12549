// Numbers in the texts people write and our files keep (levels, keyframes):
// plain decimals with a point, read and written the same in every locale.
#pragma once

#include <string>

namespace vistamo::text {

// A plain decimal number that fills the text: [-] digits [. digits]. No
// blanks, plus sign, exponent, hex, "inf" or "nan"; false (value kept) for
// anything else.
bool readDecimal(const std::string& text, double& value);

// value with at most `decimals` decimals and no trailing zeros ("1.5",
// "-10", never "-0").
std::string formatDecimal(double value, int decimals);

}  // namespace vistamo::text
