// A batch's decisions, made without running anything: for each file what
// becomes of it. A file's kind comes from its calibration by the player's
// own rules (media_file.h), and its export is the player's: the same
// converter request, spherical metadata and tags, and placing (ExportJob).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "export_plan.h"
#include "media_file.h"
#include "stabilizer.h"
#include "view_path.h"
#include "projection.h"

namespace vistamo::exporting {

// A file as the player's list keeps it.
struct BatchRow {
    QString path;
    int kind = -1;  // lens::MediaKind's numbers; -1: none chosen yet
    lens::Level level;
    motion::StabilizeMode stabilize = motion::StabilizeMode::Off;
};

struct BatchOptions {
    QString codec;        // "h264" or "hevc"; empty: by the width (proposedCodec)
    int bitrateMbps = 20;
    int width = 0;        // 0: each source's own
    QString outputDir;    // empty: beside each file
    int jobs = 1;
    bool force = false;   // replace existing outputs
    bool skipExisting = false;  // an existing output is a skip, not a failure (re-runs, schedulers)
    bool listOutputs = false;   // only say each file's output (--list-outputs)
    bool matchLenses = true;  // match the two lenses at the seams (the Converter's default)
    lens::Level level;        // the horizon's levelling of every file (--level)
    // Two-lens videos steadied (--stabilize, --smooth-seconds), their
    // analyses kept in motionCache.
    motion::StabilizeSettings stabilize;
    QString motionCache = QString::fromStdString(motion::defaultCacheFolder());
    // Reframed exports of two-lens files (--reframe, --projection, --size):
    // NAME_reframe.EXT of size[0] × size[1], the view following the keys
    // of the file keyframes (absolute; empty: a still view).
    reframe::Projection projection = reframe::Projection::Equirectangular;
    QString keyframes;
    std::vector<reframe::Keyframe> keys;
    int size[2] = {0, 0};
    // The player's rows, by their path as given in files: a row's level and
    // stabilization take the place of level and stabilize's mode, and a row
    // shown stitched is exported so.
    QHash<QString, BatchRow> rows;
    QStringList files;
    // Who runs the batch: it names the temporaries, and the reasons speak of
    // the command's options or of the player's form.
    enum Host { CommandLine, Player };
    Host host = CommandLine;
};

struct FilePlan {
    enum Outcome { Export, Skip, Fail };
    Outcome outcome = Fail;
    QString reason;             // for Skip and Fail: why, in a few words
    QString source;             // the file, as an absolute path
    ExportType type = StandardCopy;
    QString target;             // NAME_pano.EXT (NAME_reframe.EXT), beside the file or in the output folder;
                                // also set for a file skipped or failed because it exists
    QString temporary;          // the converter's output, hidden beside the target
    convert::ConvertRequest request;  // complete: the temporary as output, the size, rate and codec
    int width = 0;
    QString codec;              // videos only
    bool codecByWidth = false;  // HEVC because the export is wider than kH264WidthLimit
    QStringList notes;          // what the user should know of an export that goes ahead
    base::MediaFile file;       // the file as read for the plan
    motion::StabilizeSettings stabilize;  // Off unless a two-lens video is to be steadied
};

// What the batch makes of path (the index-th file: it names the temporary).
FilePlan planFile(const QString& path, const BatchOptions& options, int index);

}  // namespace vistamo::exporting
