// Fuzz target: the one reading of the calibration text, and the check that
// maps from it. What the reading gives is what its tokens say, read again it
// is the same, and a text the check accepts gives a record a stitch can use:
// positive sizes, radii and fields of view, finite numbers everywhere.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calib_tokens.h"
#include "calibration_check.h"
#include "calibration_text.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vistamo::lens;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CalibrationRecord r = readCalibration(text);
    require(r.tokens == splitCalibText(text));
    require(r.deviceType == (r.tokens.empty() ? 0 : readInteger(r.tokens[0])));
    for (const std::string& token : r.tokens)
        require(std::isfinite(readNumber(token)));
    // The same tokens joined again read the same.
    std::string joined;
    for (const std::string& token : r.tokens)
        joined += (joined.empty() ? "" : "_") + token;
    if (r.device && r.tokens.size() >= 2 && r.tokens[0].size() == 1) {
        const CalibrationRecord again = readCalibration(joined);
        require(again.device == r.device && again.calibWidth == r.calibWidth && again.lenses[1].radius == r.lenses[1].radius);
        require(std::isfinite(r.fov) && std::isfinite(r.fov2) && std::isfinite(r.lenses[0].yaw));
        require(r.device->layout == CalibLayout::SingleLens ? r.calibWidth == r.integer(4) : r.calibWidth == r.integer(13));
    }
    if (!calibrationProblem(text).empty() || !r.device)
        return 0;
    if (r.device->layout == CalibLayout::SingleLens && r.lenses[0].radius <= 10)
        return 0;  // detection asked for: the picture supplies the numbers
    require(r.has(r.device->recordTokens));
    require(r.calibWidth > 0 && r.calibHeight > 0);
    require(r.fov > 0 && r.fov <= 360);
    const int lenses = r.device->layout == CalibLayout::SingleLens ? 1 : 2;
    for (int k = 0; k < lenses; ++k)
        require(r.lenses[k].radius > 0);
    return 0;
}
