// The camera's calibration text, read in one place. The text is numbers
// joined by "_" (empty runs skipped); its first character names the device
// type, which fixes the layout. Every reader of the text (Lensmeta's
// records, the engine's lens tables, the calibration check, the player's
// kind) maps from the record read here, with the same number readers: the
// same in every locale, no "inf" or "nan".
//
// Layouts, by token:
//   "5_"  one lens:   0 type, 1 radius, 2 centre x, 3 centre y, 4-5 calibration
//                     width and height, 6 field of view, 7-9 coefficients A, B, C
//   two lenses:       0 type, 1-6 and 7-12 each lens' radius, centre x and y,
//                     yaw, pitch, roll; 13-14 calibration width and height; then
//     "2_", "3_":     15-16 panorama width and height, 17-18 the fields of view
//     "4_":           15-16 the fields of view, 17 coefficient C of both lenses
//     "6_":           15-16 offsets x and y, 17-18 two numbers carried, 19-21 and
//                     22-24 each lens' coefficients A, B, C, 25-26 the fields of view
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "media_kind.h"

namespace vistamo::lens {

enum class CalibLayout { SingleLens, TwoLens };

// What a device type is, in the one table of them.
struct DeviceType {
    char code;            // the text's first character
    CalibLayout layout;
    MediaKind kind;       // how the player shows a file with such a text
    size_t recordTokens;  // tokens a whole record needs (Lensmeta's image record, the check)
    size_t panoTokens;    // tokens the panorama record needs
    size_t engineTokens;  // tokens the engine's reading needs
};

// The device type of a text ("6_…"), or null for a text of no layout we
// know (no text, "7_…", "6" alone).
const DeviceType* deviceTypeOf(const std::string& text);

// A token's whole number: its leading integer, blanks before it skipped
// ("3.9" is 3, "5e3" is 5), saturated to int; 0 when it holds none.
int readInteger(const std::string& token);
// A token's decimal number, read as far as it goes ("3abc" is 3), with a
// point in every locale; out of range saturates; none, "inf" or "nan" is 0.
float readNumber(const std::string& token);

struct CalibLens {
    int radius = 0, centerX = 0, centerY = 0;  // calibration-picture pixels
    float yaw = 0, pitch = 0, roll = 0;         // degrees
    float coefA = 0, coefB = 0, coefC = 0;      // as far as the layout holds them
};

// The text read once. Fields the text does not reach are 0.
struct CalibrationRecord {
    std::string text;
    const DeviceType* device = nullptr;  // null: no layout we know
    std::vector<std::string> tokens;
    int deviceType = 0;                  // token 0, as a whole number
    CalibLens lenses[2];                 // one lens for the single-lens layout
    int calibWidth = 0, calibHeight = 0;
    float fov = 0, fov2 = 0;             // where the layout keeps them
    float offsetX = 0, offsetY = 0;      // type 6
    float aux1 = 0, aux2 = 0;            // type 6, carried
    int panoWidth = 0, panoHeight = 0;   // types 2 and 3

    bool has(size_t count) const { return tokens.size() >= count; }
    // Token k with the readers above; 0 past the last token.
    int integer(size_t k) const { return k < tokens.size() ? readInteger(tokens[k]) : 0; }
    float number(size_t k) const { return k < tokens.size() ? readNumber(tokens[k]) : 0; }
};

CalibrationRecord readCalibration(const std::string& text);

}  // namespace vistamo::lens
