// How an output is projected from the sphere, and the words the command
// lines use for it. Header-only, so that the Converter's request can carry
// it without the path code.
#pragma once

#include <string>

namespace vistamo::reframe {

enum class Projection { Equirectangular, Flat, Planet };

// "equirectangular", "flat", "planet".
inline const char* projectionWord(Projection projection) {
    switch (projection) {
    case Projection::Flat: return "flat";
    case Projection::Planet: return "planet";
    case Projection::Equirectangular: break;
    }
    return "equirectangular";
}

inline bool parseProjection(const std::string& word, Projection& projection) {
    for (Projection p : {Projection::Equirectangular, Projection::Flat, Projection::Planet}) {
        if (word == projectionWord(p)) {
            projection = p;
            return true;
        }
    }
    return false;
}

}  // namespace vistamo::reframe
