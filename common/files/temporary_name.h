// The names of our hidden temporaries, and the sweep of those whose writer
// is gone. Every temporary we name beside an output has the form
//
//   "." STEM ".vst" HOST "-" PID "-" TAG EXT
//
// STEM: the output's name, cut (at a character) so that the whole fits
// the file system's 255 bytes whenever the output's own name fits; HOST:
// eight hex digits of this machine's name, so that a folder shared between
// machines is only ever swept by the machine that wrote it; PID: the
// writer's process; TAG: letters and digits that tell the writer's files
// apart; EXT: the output's extension (encoders go by it), or none.
// Only SIGKILL (or a power cut) leaves one behind; the next writer in the
// same folder removes it once its writer no longer runs and it has stopped
// growing.
#pragma once

#include <string>

namespace vistamo::files {

constexpr size_t kNameMax = 255;  // bytes of a name on the file systems we know

// The temporary's name (no folder) for an output named name, with tag and
// extension (".mp4", or empty).
std::string temporaryName(const std::string& name, const std::string& tag, const std::string& extension);

struct TemporaryOwner {
    std::string host;  // eight hex digits
    long pid = 0;
    std::string tag;
};
// Whether name is one of our temporaries; *owner tells whose.
bool parseTemporaryName(const std::string& name, TemporaryOwner* owner);

// This machine's HOST part.
const std::string& hostTag();

// Removes from folder the temporaries of this machine whose writer no
// longer runs and whose size and time have not changed for settleMs (the
// folder is read once; the files that qualify are looked at twice).
// Returns how many went.
int sweepStaleTemporaries(const std::string& folder, int settleMs = 200);

}  // namespace vistamo::files
