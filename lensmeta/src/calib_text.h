// Lensmeta's records from the camera's calibration text, mapped from the one
// reading of it (common/lens/calibration_text.h). A text with too few
// tokens for its layout decodes to nothing beyond the stored text.
#pragma once

#include <string>
#include <vector>

#include "calib_tokens.h"
#include "lensmeta/lensmeta.h"

namespace lensmeta {

// Splits at "_", dropping empty tokens (so "a__b_" is {"a", "b"}).
using vistamo::lens::splitCalibText;

// The one reading's number readers (lens::readInteger, lens::readNumber).
int readIntToken(const std::string& token);
float readFloatToken(const std::string& token);

// Fill the records from a text; both append to the record's vectors.
void fillImageData(ImageData& data, const std::string& text);
void fillPanoData(PanoData& data, const std::string& text);

}  // namespace lensmeta
