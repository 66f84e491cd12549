// One media file as the player and its tools see it: whether a name is one
// of ours (the suffix table, and a still's first bytes), why it cannot be
// opened, and what it holds (its calibration, read once by readMediaFile).
// The window, the view, the playlist and both exports take the same record.
#pragma once

#include <QString>

#include "lensmeta/lensmeta.h"

namespace vistamo::base {

// Videos by suffix (mp4, MP4, mov, MOV, flv, FLV); stills (JPG, jpg, JPEG,
// jpeg) only when their content is a JPEG. Other letter cases and suffixes
// are refused. *isImage says whether the suffix is a still's. A still's
// content is read only from a regular file, opened without blocking.
bool isSupportedMediaFile(const QString& path, bool* isImage);

// The largest still the view takes, in pixels a side (the GL texture limit
// every driver we support offers).
constexpr int kMaxStillSide = 16384;

// Why a file of a supported suffix cannot be opened at all, for the one
// line the user is shown; empty when it can. Settled before anything opens
// the file: a FIFO, a device or a folder is refused by its type, and a
// still must be a complete JPEG no larger than kMaxStillSide.
QString mediaFileProblem(const QString& path, bool isImage);

// The whole check of a file by its name and, for a still, its first bytes:
// *supported says whether it has a suffix we open, *isImage whether a
// still's; the result is why it cannot be opened (its type, a still that is
// no JPEG or is damaged or too large), empty when it can or when it is not
// ours at all. Opens nothing that could block.
QString checkMediaFile(const QString& path, bool* supported, bool* isImage);

// Why the calibration text of a file cannot drive a stitch; empty when it
// can or when the text is of no layout that is stitched.
QString calibrationProblem(const QString& calibText);

// The kind (lens::MediaKind's numbers) a calibration text gives.
int kindFromCalibration(const QString& calibText);

// A checked file and what its calibration says.
struct MediaFile {
    QString path;                 // absolute
    bool isImage = false;
    bool hasCalibration = false;  // the file carries a calibration text
    ImageData calibration;        // Lensmeta's reading; calibText exactly as read
    QString lensmetaLine;         // what Lensmeta said when it found no text

    bool isValid() const { return !path.isEmpty(); }
    QString calibrationText() const { return QString::fromStdString(calibration.calibText); }
    // The kind the calibration gives (Standard without one).
    int kind() const { return kindFromCalibration(calibrationText()); }
    // The file's name for the libraries: its bytes.
    std::string localPath() const;
};

// Reads the calibration of a file that passed checkMediaFile (one read).
MediaFile readMediaFile(const QString& path, bool isImage);

}  // namespace vistamo::base
