// The camera motion metadata ("camm") track of a media file, read through
// FFmpeg: its MP4/MOV demuxer gives such a track as a data stream tagged
// "camm" whose packets are the samples, timed by the track (edit list
// included). The file is opened with openLocalMedia only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "camm_sample.h"

namespace vistamo::media {

enum class CameraMotionStatus {
    Ok,
    CannotOpen,  // not a regular file, not a media file FFmpeg reads, or no memory
    NoTrack,     // a media file without a camm track
    Damaged,     // a sample that is cut short, has no time, or is not what its type says
};

struct CameraMotion {
    CameraMotionStatus status = CameraMotionStatus::Ok;
    std::string reason;  // one line when status is not Ok
    // The samples in presentation order (equal times keep the file's order).
    std::vector<motion::CammSample> samples;
    // Samples of types the format does not define, passed over.
    size_t unknownSamples = 0;
    bool ok() const { return status == CameraMotionStatus::Ok; }
};

// Reads the first camm track of the file at path. A damaged sample makes
// the whole track Damaged (samples then empty): a motion track with holes
// would steady the picture wrongly.
CameraMotion readCameraMotion(const std::string& path);

}  // namespace vistamo::media
