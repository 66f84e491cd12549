/*
 * Passes each decoded frame from the playback layer to the GL view and asks for a repaint. The
 * view pointer is read atomically on every call, so until setView runs, frames are only kept as
 * the current frame and the statistics queries return fixed values.
 */
#include "video_texture_player.h"

#include <QMetaObject>

namespace vistamo::render {

VideoTexturePlayer::VideoTexturePlayer() : VideoOutput(nullptr) {
    forcePreferredPixelFormat(true);
    setPreferredPixelFormat(media::VideoFormat::PixelFormat(15));
}

bool VideoTexturePlayer::takesAsIs(const media::VideoFrame& frame) const {
    // Every layout the intake packs goes through unconverted.
    return planeFormatOf(frame.avFormat()).layout != PlaneLayout::None;
}

double VideoTexturePlayer::presentationDelay() const {
    GLView* view = view_.load();
    return view ? view->presentationDelay() : 0;
}

qint64 VideoTexturePlayer::framesOnScreen() const {
    GLView* view = view_.load();
    return view ? view->framesOnScreen() : -1;
}

qint64 VideoTexturePlayer::framesReplacedUnseen() const {
    GLView* view = view_.load();
    return view ? view->framesReplacedUnseen() : 0;
}

bool VideoTexturePlayer::receiveFrame(const media::VideoFrame& frame) {
    VideoOutput::receiveFrame(frame);  // keeps it as the current frame
    GLView* view = view_.load();
    // Without a view, or for an invalid frame, frameReceived_ is left as it was, yet the frame
    // still counts as accepted.
    if (!view || !frame.isValid())
        return true;
    view->takeFrame(frame);
    frameReceived_ = true;
    // Queued, so requestPaint runs later in the event loop of the view's own thread, whichever
    // thread delivered the frame.
    QMetaObject::invokeMethod(view, [view] { view->requestPaint(); }, Qt::QueuedConnection);
    return true;
}

}  // namespace vistamo::render
