// The engine behind the facade: its copies of the job fields, the hidden
// GL window and the offscreen renderer. Created by InitGLES2. Its public
// calls run on the host's thread, which owns the GL context and renders
// (the render thread), except the two callbacks of a video job:
// setFrameCallBack on the video refresh thread and endFrameCallBack on the
// capture thread. What they share is under mutex_.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "captureplay.h"
#include "loomfold/loomfold.h"
#include "motion_track.h"
#include "panorama_turn.h"
#include "stabilizer.h"
#include "stitch_renderer.h"
#include "twins_remap.h"
#include "view_map.h"
#include "view_path.h"

struct GLFWwindow;

class LoomfoldCore {
public:
    LoomfoldCore();
    ~LoomfoldCore();

    // Copies the facade's fields and delegate; the GL context and the
    // renderer's program come with the first job that draws (startGl).
    // False (reported to the delegate) on failure.
    bool initialise(const Loomfold& facade);
    int stitchVideo();
    int stitchImage();
    // Frames at the media's own speed (the default), or as fast as they
    // are rendered; set before stitchVideo.
    void setPaced(bool paced) { cp_.paced = paced; }
    // Twins videos and stills (of even sides) are stitched on the CPU (the
    // default) or by the GL renderer; both give the same pixels to within
    // rounding (a reframed view's to within its grids' interpolation).
    void setCpuTwins(bool cpu) { cpuTwins_ = cpu; }
    // Twins: the lenses' exposure and colour are matched at the seams (the
    // default), or left as recorded; set before the job.
    void setMatchLenses(bool match) { matchLenses_ = match; }
    // Why the last job failed, in more words than videoStitchError's.
    const std::string& lastProblem() const { return lastProblem_; }
    // What the user should know of the last job that succeeded.
    const std::string& lastNote() const { return lastNote_; }

    // Decoder side: posts one frame and returns once it has been rendered
    // (or the job was stopped). Video refresh thread.
    void setFrameCallBack(loomfold::stitch_frame* frame);
    // Capture thread: completes the output and ends the job.
    void endFrameCallBack();

    int viewWidth() const { return viewW_; }
    int panoWidth() const { return panoW_; }

private:
    void fail(const std::string& reason);
    // The calibration text of a video job, checked and parsed; the reason
    // when it cannot be used.
    std::string prepareVideoCalibration();
    // Renders and encodes current_frame_; the reason when the job must end.
    std::string renderCurrentFrame();
    std::string requestCalibration(uint8_t* bgr, int width, int height, int channels);
    // Twins, once the frame's texture coordinates are prepared: the lenses'
    // gains from frame; a still's to the renderer (unit gains when matching
    // is off); a video frame's, smoothed over time, to the renderer and
    // the CPU stitch.
    vistamo::lens::LensGains estimateGains(const loomfold::stitch_frame& frame);
    void matchLenses(const loomfold::stitch_frame& frame);
    void matchVideoLenses(const loomfold::stitch_frame& frame);
    // The stabilized export: the correction of the frame about to be
    // encoded (by its time), and the frame turned by it.
    void chooseCorrection(const loomfold::stitch_frame& frame);
    AVFrame* turnedFrame(AVFrame* stitched);
    // A reframed job: its keyframes read and checked (the reason when they
    // cannot be used), and the CPU stitch's maps for the view at seconds
    // (built again only when the view or the correction moved); the GL path
    // takes viewMap_'s grid positions instead.
    bool reframing() const { return projection_ != vistamo::reframe::Projection::Equirectangular; }
    std::string prepareReframe();
    // The GL context and the renderer's programs, once; false (and the
    // job failed) when they cannot be had.
    bool startGl();
    void prepareRemap(const loomfold::stitch_frame& frame, double seconds, const vistamo::colour::ColourRule& outputRule);
    // viewMap_ for the view at seconds; false when it is the one mapped last.
    bool mapView(double seconds);
    // Writes a two-lens still's panorama or reframed view; 0, or −1 once
    // failed.
    int writeStill(const loomfold::stitch_frame& frame, bool onCpu);

    // -- Set by initialise; read-only while a job runs.
    std::string inputPath_, outputPath_, calibration_;
    bool hasCalibration_ = false;
    int panoW_ = 0, panoH_ = 0, viewW_ = 0, viewH_ = 0, mode_ = 0, bitrate_ = 0;
    VideoStitchDelegate* delegate_ = nullptr;  // owned by the facade
    vistamo::reframe::Projection projection_ = vistamo::reframe::Projection::Equirectangular;
    std::string keyframesPath_;

    // -- Render thread.
    GLFWwindow* window_ = nullptr;
    bool glfwStarted_ = false;
    loomfold::StitchRenderer renderer_;

    // The job's input and output: its threads and locks are its own (see
    // captureplay.h); the render thread opens and closes it.
    loomfold::captureplay cp_;
    loomfold::media_info info_;  // render thread, from open
    bool videoJobRan_ = false;  // render thread: one Stitch per engine
    std::string lastProblem_;   // host's thread
    std::string lastNote_;      // host's thread
    double lastFrameSeconds_ = 0;  // host's thread: the time of the last frame rendered
    bool cpuTwins_ = true;
    bool matchLenses_ = true;
    loomfold::TwinsRemap remap_;         // render thread
    std::vector<uint8_t> picture_;       // render thread: the CPU-stitched frame
    // Render thread: a video's lens gains, the last estimate they move
    // towards, and the frames matched so far.
    vistamo::lens::LensGains videoGains_, videoTarget_;
    int64_t matchedFrames_ = 0;
    // Render thread: the corrections of a stabilized export, the one for
    // the frame being encoded, and the turned picture it is encoded from.
    std::string motionPath_;
    vistamo::motion::MotionTrack corrections_;
    bool correcting_ = false;
    vistamo::motion::Quat correction_;
    vistamo::motion::PanoramaTurn lumaTurn_, chromaTurn_;
    AVFrame* turned_ = nullptr;
    // Render thread: a reframed job's keys, the map of its view, and the
    // view and correction the CPU stitch's maps were built for.
    std::vector<vistamo::reframe::Keyframe> keys_;
    loomfold::ViewMap viewMap_;
    vistamo::reframe::View mappedView_;
    vistamo::motion::Quat mappedCorrection_;
    bool glViewPlaced_ = false;  // the renderer has the grid's positions for the view mapped

    // Shared with the decoder side of a video job.
    std::mutex mutex_;
    std::condition_variable condNonEmpty_;  // a frame was posted, or the job ended
    std::condition_variable frameDone_;     // the posted frame was rendered, or the job stopped
    // -- Guarded by mutex_.
    loomfold::stitch_frame* current_frame_ = nullptr;
    bool frame_ready_ = false;
    bool frame_done_ = false;
    bool stitch_finished_ = false;
    bool abort_ = false;  // the render thread gave up: posts return at once
};
