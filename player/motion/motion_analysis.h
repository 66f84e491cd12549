// The camera's motion through a two-lens clip, worked out once: every frame
// decoded (as fast as the decoder goes: no loop filter), its luma stitched
// into a small gray equirectangular picture in the export's frame, and the
// rotation between frames measured (rotation_estimator.h). A clip that
// carries camera motion metadata is read instead of decoded. The result is
// a motion track of orientations, one per frame, in the panorama's frame.
//
// Runs on the caller's thread (a worker in the player, the batch before its
// export); says how far it got after each frame and stops when told to.
#pragma once

#include <functional>
#include <string>

#include "media_file.h"
#include "motion_track.h"

namespace vistamo::motion {

// The analysis picture's size: 1024 × 512, about 2.8 pixels a degree.
constexpr int kAnalysisWidth = 1024;

// Whether a file of this kind (lens::MediaKind's numbers) can be
// stabilized: two-lens videos.
bool canStabilize(const base::MediaFile& file, int kind);

struct AnalysisProgress {
    double done = 0;         // 0 .. 1 of the clip's duration
    int frames = 0;          // measured so far
    int lastInliers = 0;     // the last frame's
};

// Runs the analysis of file (a two-lens video). progress is called after
// each frame; returning false stops the analysis (the function then returns
// false with an empty problem). False with the reason when the file cannot
// be read. track is filled as far as it got either way, so that frames
// already measured can be shown at once.
bool analyseMotion(const base::MediaFile& file, MotionTrack& track, std::string& problem,
                   const std::function<bool(const AnalysisProgress&, const MotionTrack&)>& progress);

// The cached analysis of file, or a fresh one that is then cached.
bool cachedOrAnalysedMotion(const base::MediaFile& file, const std::string& cacheFolder, MotionTrack& track,
                            std::string& problem,
                            const std::function<bool(const AnalysisProgress&, const MotionTrack&)>& progress);

}  // namespace vistamo::motion
