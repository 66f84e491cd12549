// The decisions of an export that need no window: which kind of export a
// file gets, the converter's request, the paths, the width checks and the
// converter's progress lines.
#pragma once

#include <QString>
#include <QStringList>

#include "convert_request.h"
#include "horizon_level.h"

namespace vistamo::exporting {

enum ExportType { StandardCopy = 0, SphereVideo = 1, TwinsVideo = 2, SphereImage = 3, TwinsImage = 4 };

// The export of a file of this media kind (a lens::MediaKind number: 0
// Standard, 1 Sphere, 2 Twins), as the view shows it.
ExportType exportTypeFor(int mediaKind, bool isImage);
bool isVideoExport(ExportType type);
// The converter's mode of a stitched export (a copy never reaches it).
convert::Mode converterMode(ExportType type);

// "a.mp4" → "a_pano.mp4" in the same folder ("a" → "a_pano").
QString panoPathFor(const QString& path);
// "a.mp4" → "a_reframe.mp4": a reframed export's name.
QString reframePathFor(const QString& path);
// The converter's output in the user folder: "temp_pano" + the target's
// extension (with its dot).
QString tempPathFor(const QString& userFolder, const QString& exportPath);

// The converter's request for a file: the played file in, NAME_pano.EXT
// beside it out, the picture's width and half of it, the calibration (a
// one-lens file without one gets kFindTheCircle, whose radius asks the
// converter to find the circle, as the view does), 20 Mbit/s, H.264. It
// shows what the view shows: the two lenses matched or left as recorded
// (two-lens exports), the horizon levelled (stitched exports).
convert::ConvertRequest requestFor(ExportType type, const QString& playedPath, int pictureWidth,
                                   const QString& calibration, bool matchLenses = true,
                                   const lens::Level& level = {});
// The converter's command line for a request, as QProcess takes it.
QStringList commandLine(const convert::ConvertRequest& request);
// "hevc" is HEVC; any other name H.264.
convert::Codec codecNamed(const QString& name);
// The calibration a one-lens export passes when the file has none.
extern const char* const kFindTheCircle;

// The video codec an export of this width is proposed: "h264", or "hevc"
// above kH264WidthLimit, where phones' and graphics cards' H.264 decoders
// stop. The converter's CODEC argument takes either.
constexpr int kH264WidthLimit = 4096;
QString proposedCodec(int width);

// Widths are whole multiples of this: the height is half the width, and a
// 4:2:0 video needs both even.
constexpr int kWidthStep = 4;
// Whether a typed width can be exported from a source this wide: a whole
// multiple of kWidthStep from kWidthStep up to the source's width.
bool widthAccepted(const QString& typed, int sourceWidth);
// The widest width accepted from a source this wide (0 when none is).
int widestWidth(int sourceWidth);

// The percentage of the last "Export_Progress " marker in a line, or −1.
int progressOf(const QString& line);

}  // namespace vistamo::exporting
