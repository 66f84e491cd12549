// The widget on which the panorama is seen: the inside of a textured unit
// sphere with a camera that the mouse turns and the wheel moves. It keeps
// the camera, the input and the drawing; FrameIntake turns frames into its
// picture and coordinate tables.
//
// Threads: everything runs on the GUI thread except takeFrame, which the
// player's presentation thread calls. takeFrame readies the frame and
// builds any tables with no lock held, then hands them over under
// imageMutex in a few copies; paintGL takes a reference to the frame under
// the lock and uploads its planes outside it, so neither side waits for the
// other's slow work.
//
// Pictures: a video frame arrives as its Y'CbCr samples packed by the
// intake, goes into a texture that is reused while the shape stays, and
// the programs convert it by the frame's colour rule (the same GLSL
// function as the engine's). Still pictures given as images (showImage)
// are one RGB texture.
//
// Drawing: the view is a widget that holds a native GL window (GLSurface)
// over its whole area; the surface calls the view's initializeGL, resizeGL
// and paintGL and hands it its input. Widgets meant to lie over the
// picture must be native windows themselves, raised above the surface.
//
// GL objects (programs, texture) belong to the surface's context: they are
// released when that context is about to be destroyed and made again in
// the next one.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

#include "frame_intake.h"
#include "colour_rule.h"
#include "horizon_level.h"
#include "media_file.h"
#include "render_types.h"
#include "sphere_model.h"
#include "video_frame.h"
#include "view_path.h"

class QOpenGLContext;

namespace vistamo::render {

class GLSurface;
class ReframeFrame;
class ViewHost;


class GLView : public QWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit GLView(QWidget* parent = nullptr);
    ~GLView() override;

    void setMainWindow(ViewHost* host) { host_ = host; }
    void setKind(int kind);
    int kind() const;
    // The file about to play, as read once (base::readMediaFile): the
    // camera goes to the mode's preset, the level to none, and the kind's
    // model takes the calibration.
    void prepareFile(const base::MediaFile& file);
    void setViewMode(int mode);
    int viewMode() const { return viewMode_; }
    // Presentation thread: the frame becomes the current picture; on a
    // file's first frame the Sphere or Twins coordinates are built.
    void takeFrame(const media::VideoFrame& frame);

    // Camera state, for tests and the viewer tool.
    double yaw() const { return yaw_; }
    double pitch() const { return pitch_; }
    int zoomLevel() const { return zoomLevel_; }
    void setCamera(double yaw, double pitch, int zoomLevel);
    // Turn and zoom back to the view mode's preset.
    void resetCamera();
    double fieldOfView() const { return fov_; }
    double nearPlane() const { return near_; }
    double viewOffset() const { return viewOffset_; }
    QVector3D eye() const;
    SphereModel* activeModel() const;
    GLSphereStandard& standardModel() { return *standard_; }
    GLSphereFishEye& sphereModel() { return *sphere_; }
    GLSphere2FishEye& twinsModel() { return *twins_; }
    bool sphereCalibrated() const;
    bool kindSwitched() const;
    bool isGlReady() const { return glReady_; }
    // Shows a picture as it is, building no coordinates (tools and tests).
    void showImage(const QImage& image);
    // A copy of the current picture, as RGB (any thread).
    QImage currentImage() const;
    // The current picture's size, without converting it (any thread).
    QSize pictureSize() const;
    // The size the current picture was decoded at, before the view halved
    // a wide one (any thread): what an export of it starts from.
    QSize decodedSize() const;

    // What the view has drawn (GUI thread): paints, paints that showed a
    // new frame, and the frames taken that were replaced before any paint
    // showed them.
    struct PaintCounts {
        qint64 paints = 0;
        qint64 newFrames = 0;
        qint64 replacedUnseen = 0;
    };
    PaintCounts paintCounts() const;
    // Any thread: the smoothed time from takeFrame to the frame being on
    // the screen (its window's buffer swap), in seconds; 0 until measured.
    double presentationDelay() const { return presentationDelay_.load(); }
    // Any thread: new frames whose paint has been swapped onto the screen,
    // and frames taken that a later one replaced before any paint showed.
    qint64 framesOnScreen() const { return framesOnScreen_.load(); }
    qint64 framesReplacedUnseen() const;
    // How the last frame's coordinates were built: counts calls of
    // setImageData on the Sphere and Twins models (tests).
    int coordinateBuilds() const;

    // Lens matching of Twins pictures (on by default): the gains come from
    // the first frame of a file, then from a frame every 30, and move by
    // at most 0.5 % a frame (lens_match.h). Any thread.
    void setMatchLenses(bool match);
    bool matchLenses() const;
    // The gains the next paint applies (unit when matching is off).
    lens::LensGains lensGains() const;

    // The horizon's levelling of the file shown (GUI thread): the sphere is
    // turned by it for the kinds an export stitches (levelsKind); a file
    // prepared starts level. Shift+drag and turnLevel turn it about the
    // camera's axes; each change the user ends sends levelChanged.
    void setLevel(const lens::Level& level);
    lens::Level level() const { return level_; }
    // Turns the levelling by roll degrees about the direction of view
    // (clockwise) and by pitch degrees about the view's horizontal axis
    // (the picture rises), as the Shift+arrow keys do; false for a kind
    // that is not levelled.
    bool turnLevel(double roll, double pitch);

    // Stabilization: each frame's whole turn (the level included), in the
    // export's frame, by the frame's time. A frame is shown turned by the
    // turn of its own time (within half a frame), else levelled alone;
    // null: no stabilization. Any thread; a file prepared drops them.
    struct FrameTurns {
        std::vector<int64_t> timesUs;           // rising
        std::vector<lens::Rotation> turns;      // T_k (stabilizer.h)
        std::vector<float> correctionDegrees;   // how far each frame is turned beyond its level
        std::vector<int> inliers;               // the analysis' features that agreed
        int64_t toleranceUs = 16667;
    };
    void setFrameTurns(std::shared_ptr<const FrameTurns> turns);
    // The turn shown with the current picture, for the statistics.
    struct ShownTurn {
        bool turned = false;
        float correctionDegrees = 0;
        int inliers = 0;
    };
    ShownTurn shownTurn() const;

    // Reframing, in the Pano view of a two-lens file: the camera sits at the
    // sphere's centre and looks as reframeView says (reframe_camera.h), with
    // the output's frame, of aspect (width / height), drawn over the
    // picture. The mouse moves reframeView; while a path is followed, each
    // paint shows the path's view at its frame's time instead. GUI thread.
    void setReframing(bool on, double aspect = 16.0 / 9.0);
    bool reframing() const { return reframing_; }
    void setReframeView(const reframe::ViewAngles& view);
    reframe::ViewAngles reframeView() const { return reframeView_; }
    void setReframePath(std::shared_ptr<const std::vector<reframe::Keyframe>> keys, bool follow);
    // The output's frame in the view's coordinates.
    QRect reframeRect() const;
    // The time of the picture shown, seconds (0 for an image).
    double pictureSeconds() const;

    // Asks the surface for a paint of the picture (QWidget::update would
    // repaint only the widget beneath it).
    void requestPaint();
    // The current picture drawn as a paint would draw it, into an image of
    // the view's size; null before the surface has its context (the view
    // not yet shown). Counts no paint.
    QImage grabFramebuffer();

signals:
    // A paint has been swapped onto the surface.
    void frameSwapped();
    // The user has levelled the horizon (a Shift+drag has ended, a key or
    // turnLevel has turned it); level() tells how.
    void levelChanged();

protected:
    friend class GLSurface;
    // Called by the surface with its context current.
    virtual void initializeGL();
    virtual void resizeGL(int w, int h);
    virtual void paintGL();
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    void nudge();
    void nudgeWhenIdle();
    // Sets the lens of the view mode and the projection for the size.
    void applyLens();
    // Uploads the current picture and draws it into the bound framebuffer;
    // counted: a paint of the surface, whose counts and dirty flag it keeps.
    void drawPicture(bool counted);
    void makeCurrent();
    void doneCurrent();
    QOpenGLContext* context() const;
    void applyCameraPreset(int mode, bool preparingFile);
    // Uploads the picture if it changed and binds its textures (GUI thread,
    // no lock held: the frame and image are references of their own).
    void uploadPicture(const PackedPicture& frame, const QImage& image, bool changed);
    void uploadPacked(const PackedPicture& frame);
    void onFrameSwapped();
    void measureSwap();  // the delay and on-screen count of the paint just swapped
    void updateCamera();
    void releaseGl();      // the context is about to go
    SphereModel* modelFor(MediaKind kind) const;
    // The Twins gains after frame (imageMutex held, the Twins tables ready).
    void matchTwinsFrame(const PackedPicture& frame);

    // -- Shared with the presentation thread: guarded by imageMutex.
    mutable QMutex imageMutex;
    QImage frameImage;               // the picture when it is an image (frameVideo invalid)
    PackedPicture frameVideo;        // the picture when it is a video frame
    qint64 frameTakenAt_ = 0;        // steady milliseconds at which frameVideo was taken
    bool frameDirty = false;
    qint64 replacedUnseen_ = 0;      // frames taken over others that no paint showed
    MediaKind kind_ = Standard;
    SphereModel* active_ = nullptr;  // the model of kind_
    bool sphereCalibrated_ = false;  // the Sphere tables of this file are built
    bool kindSwitched_ = false;      // setKind ran, prepareFile has not yet
    unsigned fileGeneration_ = 0;    // bumped by setKind and prepareFile
    int coordinateBuilds_ = 0;
    bool matchLenses_ = true;
    lens::LensGains gains_, gainsTarget_;  // Twins: applied, and the last estimate
    qint64 matchedFrames_ = 0;              // frames of this file matched so far
    std::shared_ptr<const FrameTurns> frameTurns_;  // stabilization; null: none
    int frameTurn_ = -1;                             // the current picture's turn, −1: its level alone
    double frameSeconds_ = 0;                        // the current picture's time
    // The models' records and coordinate tables (their programs and
    // matrices belong to the GUI thread).
    std::unique_ptr<GLSphereStandard> standard_;
    std::unique_ptr<GLSphereFishEye> sphere_;
    std::unique_ptr<GLSphere2FishEye> twins_;

    // -- Presentation thread only.
    FrameIntake intake_;

    // -- GUI thread only.
    GLSurface* surface_;   // owned by container_
    QWidget* container_;   // our child, the surface's widget; deleted before our members go
    double fov_ = 75, near_ = double(0.001f), far_ = 1100, viewOffset_ = 0;
    double width_ = 1, height_ = 1;
    ViewHost* host_ = nullptr;
    QPoint pressPosition_;
    double yaw_ = 0, pitch_ = 0, yawAtPress_ = 0, pitchAtPress_ = 0;
    bool edgeDrag_ = false;
    bool levelDrag_ = false;             // the drag turns the sphere (Shift held at the press)
    lens::Level level_, levelAtPress_;
    int zoomLevel_ = 3;
    bool reframing_ = false;
    double reframeAspect_ = 16.0 / 9.0;
    reframe::ViewAngles reframeView_, reframeAtPress_;
    std::shared_ptr<const std::vector<reframe::Keyframe>> reframePath_;
    bool reframeFollow_ = false;
    ReframeFrame* reframeFrame_ = nullptr;  // a child, shown while reframing
    bool glReady_ = false;
    ViewMode viewMode_ = Pano;
    std::unique_ptr<QOpenGLTexture> texture_;  // null while there is no context
    // The texels of the last video frame uploaded, reused while the shape
    // stays; it belongs to the current context.
    GLuint packedTexture_ = 0;
    QSize packedSize_;
    PictureUniforms picture_;       // how the bound picture is read
    PaintCounts counts_;
    qint64 paintedTakenAt_ = -1;    // taken-at of the frame the last paint showed, until its swap
    QElapsedTimer steady_;          // the clock of frameTakenAt_

    // -- Any thread.
    std::atomic<double> presentationDelay_{0};
    std::atomic<qint64> framesOnScreen_{0};
};

}  // namespace vistamo::render
