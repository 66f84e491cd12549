// Sound played faster or slower in its own pitch: FFmpeg's "atempo" filter
// over interleaved signed 16-bit samples. Used by the player's audio thread
// alone.
#pragma once

#include <cstdint>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace vistamo::media {

class AudioTempo {
public:
    AudioTempo() = default;
    ~AudioTempo();
    AudioTempo(const AudioTempo&) = delete;
    AudioTempo& operator=(const AudioTempo&) = delete;

    // Makes the filter for samples of rate and channels played at speed
    // (0.25 to 4; atempo takes 0.5 to 2 a stage, so slower and faster
    // speeds chain two). False when FFmpeg refuses; then nothing is made.
    bool configure(int rate, int channels, double speed);
    bool configured() const { return graph_ != nullptr; }
    // Takes frames of samples and appends what the filter gives back (it
    // holds some while it looks for the best overlap).
    bool process(const int16_t* samples, int frames, std::vector<int16_t>& out);
    void reset();

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* frame_ = nullptr;
    int channels_ = 0;
    int rate_ = 0;
    int64_t pts_ = 0;
};

}  // namespace vistamo::media
