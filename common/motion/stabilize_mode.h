// How a clip is steadied, and the words the command line and the playlist
// file use for it: "off", "smooth", "horizon". Header-only: the playlist's
// file reads it without the motion code.
#pragma once

#include <string>

namespace vistamo::motion {

enum class StabilizeMode { Off, Smooth, HorizonLock };

inline const char* modeWord(StabilizeMode mode) {
    switch (mode) {
    case StabilizeMode::Smooth: return "smooth";
    case StabilizeMode::HorizonLock: return "horizon";
    default: return "off";
    }
}

inline bool modeOfWord(const std::string& word, StabilizeMode& mode) {
    for (StabilizeMode m : {StabilizeMode::Off, StabilizeMode::Smooth, StabilizeMode::HorizonLock})
        if (word == modeWord(m)) {
            mode = m;
            return true;
        }
    return false;
}

}  // namespace vistamo::motion
