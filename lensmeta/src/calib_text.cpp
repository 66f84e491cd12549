#include "calib_text.h"

#include <cstdint>
#include <limits>

#include "calibration_text.h"

namespace lensmeta {
namespace {

using vistamo::lens::CalibLayout;
using vistamo::lens::CalibrationRecord;

// Coefficients that device type 2 gives both lenses.
constexpr float kType2Coefs[5] = {1.014f, -7.455f, 8.474f, 0.0183f, 0.0007f};

// Device types 2 and 3 fix the lens coefficients whatever the text holds;
// LenParam and PhotoParam share the field names (PhotoParam widens to double).
template <typename Lens>
void applyFixedCoefficients(Lens& lens, int deviceType) {
    if (deviceType == 2) {
        lens.coefA = kType2Coefs[0];
        lens.coefB = kType2Coefs[1];
        lens.coefC = kType2Coefs[2];
        lens.coefD = kType2Coefs[3];
        lens.coefE = kType2Coefs[4];
    } else if (deviceType == 3) {
        lens.coefA = lens.coefB = lens.coefC = lens.coefD = lens.coefE = 0;
    }
}

int32_t saturatedInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// The crop square of one lens circle, computed wide and saturated so that
// extreme tokens cannot overflow.
void setCrop(PhotoParam& photo, int radius, int centerX, int centerY) {
    photo.cropLeft = saturatedInt32(int64_t(centerX) - radius);
    photo.cropTop = saturatedInt32(int64_t(centerY) - radius);
    photo.cropWidth = photo.cropHeight = saturatedInt32(2 * int64_t(radius));
}

// One lens of the record as the player's record holds it (a single lens
// has no angles: they stay 0).
LenParam lensParam(const vistamo::lens::CalibLens& from, int deviceType) {
    LenParam lens;
    lens.radius = from.radius;
    lens.centerX = from.centerX;
    lens.centerY = from.centerY;
    lens.yaw = from.yaw;
    lens.pitch = from.pitch;
    lens.roll = from.roll;
    lens.coefA = from.coefA;
    lens.coefB = from.coefB;
    lens.coefC = from.coefC;
    applyFixedCoefficients(lens, deviceType);
    return lens;
}

// One lens of the record as a stitching job's photo. Every photo takes the
// first field of view; type 6 keeps its offsets on each.
PhotoParam photoParam(const CalibrationRecord& r, const vistamo::lens::CalibLens& lens, const std::string& text) {
    PhotoParam photo;
    photo.calibText = text;
    photo.deviceType = r.deviceType;
    setCrop(photo, lens.radius, lens.centerX, lens.centerY);
    photo.yaw = lens.yaw;
    photo.pitch = lens.pitch;
    photo.roll = lens.roll;
    photo.width = float(r.calibWidth);
    photo.height = float(r.calibHeight);
    photo.coefA = lens.coefA;
    photo.coefB = lens.coefB;
    photo.coefC = lens.coefC;
    photo.fov = r.fov;
    if (r.device->code == '6') {
        photo.offsetX = r.offsetX;
        photo.offsetY = r.offsetY;
        photo.auxFloat1 = r.aux1;
        photo.auxFloat2 = r.aux2;
    }
    applyFixedCoefficients(photo, r.deviceType);
    return photo;
}

}  // namespace

int readIntToken(const std::string& token) { return vistamo::lens::readInteger(token); }
float readFloatToken(const std::string& token) { return vistamo::lens::readNumber(token); }

void fillImageData(ImageData& data, const std::string& text) {
    data.calibText = text;
    const CalibrationRecord r = vistamo::lens::readCalibration(text);
    if (!r.device || !r.has(r.device->recordTokens))
        return;
    data.deviceType = r.deviceType;
    data.calibWidth = r.calibWidth;
    data.calibHeight = r.calibHeight;
    data.fov = r.fov;
    if (r.device->layout == CalibLayout::SingleLens) {
        data.lenses.push_back(lensParam(r.lenses[0], r.deviceType));
        data.calibrated = true;
        return;
    }
    data.fov2 = r.fov2;
    data.offsetX = r.offsetX;
    data.offsetY = r.offsetY;
    data.auxFloat1 = r.aux1;
    data.auxFloat2 = r.aux2;
    data.panoWidth = r.panoWidth;
    data.panoHeight = r.panoHeight;
    for (const vistamo::lens::CalibLens& from : r.lenses)
        data.lenses.push_back(lensParam(from, r.deviceType));
}

void fillPanoData(PanoData& data, const std::string& text) {
    const CalibrationRecord r = vistamo::lens::readCalibration(text);
    if (!r.device || !r.has(r.device->panoTokens))
        return;
    if (r.device->layout == CalibLayout::SingleLens) {
        data.photos.push_back(photoParam(r, r.lenses[0], text));
        return;
    }
    for (const vistamo::lens::CalibLens& lens : r.lenses)
        data.photos.push_back(photoParam(r, lens, text));
    if (r.device->code != '4' && r.device->code != '6') {
        data.panoWidth = r.panoWidth;
        data.panoHeight = r.panoHeight;
    }
}

}  // namespace lensmeta
