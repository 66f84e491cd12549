/*
 * Reads the calibration text's device type and maps it to a footage kind.
 */
#include "media_kind.h"

#include "calibration_text.h"

namespace vistamo::lens {

MediaKind mediaKindOf(const std::string& calibText) {
    const DeviceType* device = deviceTypeOf(calibText);
    return device ? device->kind : MediaKind::Standard;
}

}  // namespace vistamo::lens
