/*
 * Maps the one shared reading of a calibration text into the engine's LensRecord. The two-lens
 * mapping adds a half-turn to each yaw and picks its fields of view by layout; the single-lens
 * mapping fills one circle; the mode switch chooses between them. Both mappings return false
 * without touching the record when the device is unknown, has the wrong layout, or lacks the
 * tokens its layout reads.
 */
#include "calibration.h"

#include "calibration_text.h"

namespace loomfold {
namespace {

using vistamo::lens::CalibLayout;
using vistamo::lens::CalibrationRecord;

}  // namespace

bool parseTwoLensCalibration(const std::string& text, LensRecord& record) {
    const CalibrationRecord c = vistamo::lens::readCalibration(text);
    if (!c.device || c.device->layout != CalibLayout::TwoLens || !c.has(c.device->engineTokens))
        return false;
    // Works on a copy and writes record once at the end; no step after the check above can fail.
    LensRecord r = record;
    r.deviceType = c.deviceType;
    for (int k = 0; k < 2; ++k) {
        EngineLens& lens = r.lenses[k];
        // Reset first, so coefficients and offsets from an earlier record do not survive into a
        // layout that sets none.
        lens = EngineLens();
        lens.radius = c.lenses[k].radius;
        lens.centerX = c.lenses[k].centerX;
        lens.centerY = c.lenses[k].centerY;
        lens.yaw = c.lenses[k].yaw;
        lens.pitch = c.lenses[k].pitch;
        lens.roll = c.lenses[k].roll;
    }
    r.calibWidth = c.calibWidth;
    r.calibHeight = c.calibHeight;
    if (c.device->code == '6') {
        for (int k = 0; k < 2; ++k) {
            EngineLens& lens = r.lenses[k];
            lens.offsetX = c.offsetX;
            lens.offsetY = c.offsetY;
            lens.aux1 = c.aux1;
            lens.aux2 = c.aux2;
            lens.coefA = c.lenses[k].coefA;
            lens.coefB = c.lenses[k].coefB;
            lens.coefC = c.lenses[k].coefC;
        }
        r.fov = c.fov;
        r.fov2 = c.fov2;
    } else {
        // The engine reads every other two-lens layout as the general one:
        // the fields of view at tokens 17 and 18, no coefficients.
        r.fov = c.number(17);
        r.fov2 = c.number(18);
    }
    // The engine's lens frame faces the other way: half a turn in yaw.
    for (EngineLens& lens : r.lenses)
        lens.yaw = lens.yaw < 0 ? lens.yaw + 180 : lens.yaw - 180;
    record = r;
    return true;
}

bool parseSingleLensCalibration(const std::string& text, LensRecord& record) {
    const CalibrationRecord c = vistamo::lens::readCalibration(text);
    if (!c.device || c.device->layout != CalibLayout::SingleLens || !c.has(c.device->engineTokens))
        return false;
    // Written in place: the second lens, the yaws and the frame size keep whatever record held
    // before.
    record.deviceType = c.deviceType;
    record.lenses[0].radius = c.lenses[0].radius;
    record.lenses[0].centerX = c.lenses[0].centerX;
    record.lenses[0].centerY = c.lenses[0].centerY;
    record.calibWidth = c.calibWidth;
    record.calibHeight = c.calibHeight;
    record.fov = c.fov;
    record.lenses[0].coefA = c.lenses[0].coefA;
    record.lenses[0].coefB = c.lenses[0].coefB;
    record.lenses[0].coefC = c.lenses[0].coefC;
    return true;
}

bool parseCalibrationForMode(int mode, const std::string& text, LensRecord& record) {
    if (mode == 0)
        return parseTwoLensCalibration(text, record);
    if (mode == 2)
        return parseSingleLensCalibration(text, record);
    return false;
}

}  // namespace loomfold
