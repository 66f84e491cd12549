/*
 * Turns the stitch tool's arguments into BatchOptions, or into a reason for refusing them.
 * sortWords first separates the options from the files, so that a file beginning with a dash is
 * never read as an option, and QCommandLineParser then parses only the options. Each option's
 * values are checked in a fixed order, and the checks that compare one option against another come
 * after that. The order matters: --projection is read before --reframe, so --reframe falls back to
 * the flat projection only when none was given. The empty file list is checked last, so a bad
 * option is reported before a missing file.
 */
#include "stitch_arguments.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

#include "keyframe_file.h"
#include "log_text.h"

namespace vistamo::exporting {

// notr-begin: the terminal tool speaks English
const char* const kStitchUsage =
    "usage: vistamo-stitch [--codec h264|hevc] [--bitrate MBPS] [--width W] [--output-dir DIR]\n"
    "                      [--jobs N] [--force] [--no-match] [--level PITCH,ROLL]\n"
    "                      [--stabilize smooth|horizon] [--smooth-seconds S]\n"
    "                      [--reframe KEYFILE] [--projection flat|planet] [--size WxH]\n"
    "                      [--skip-existing] [--list-outputs] FILE...\n"
    "Stitches two-lens and one-lens videos and stills into equirectangular panoramas,\n"
    "as NAME_pano.EXT beside each FILE (or in DIR). Standard files are skipped.\n"
    "  --codec     h264 up to 4096 pixels wide and hevc above, unless given\n"
    "  --bitrate   video bit rate in Mbit/s, 1 to 1000 (default 20)\n"
    "  --width     the panorama's width, a multiple of 4 (its height, half of it, stays even),\n"
    "              at most the source's (default: the source's, rounded down to a multiple of 4)\n"
    "  --output-dir  where the panoramas go (default: beside each file)\n"
    "  --jobs      stitches at once, 1 to 16 (default 1)\n"
    "  --force     replace panoramas that exist (default: keep them, and count a failure)\n"
    "  --skip-existing  keep outputs that exist and count them as skipped: a re-run, or a\n"
    "              scheduler's retry, redoes only what is missing (exit 0 when nothing failed)\n"
    "  --list-outputs  stitch nothing: print \"FILE<TAB>OUTPUT\" for each FILE that would be\n"
    "              stitched (or is kept by --skip-existing), and why for the others\n"
    "  --no-match  leave the two lenses' exposure and colour as recorded (default: matched)\n"
    "  --level     level the horizon (degrees): turn each panorama by ROLL about the axis\n"
    "              to its centre (positive: clockwise), then by PITCH about the axis to\n"
    "              its right (positive: the centre rises)\n"
    "  --stabilize smooth: steady two-lens videos, keeping the camera's intended turns;\n"
    "              horizon: also hold the levelled horizon on every frame (default: off).\n"
    "              The camera's motion is worked out from the frames once, and kept\n"
    "  --smooth-seconds  how slowly the steadied camera may turn, 0.1 to 10 (default 1)\n"
    "  --reframe   a flat video (or still) of two-lens files instead, as NAME_reframe.EXT,\n"
    "              looking where KEYFILE says: lines of TIME YAW PITCH ROLL FOV (seconds,\n"
    "              degrees; '#' starts a comment); a still takes the view at time 0\n"
    "  --projection  flat (the default of --reframe) or planet, a little planet; without\n"
    "              --reframe the view holds still (ahead 90 degrees wide, or from above)\n"
    "  --size      the reframed output's size, even sides from 16 to 8192\n"
    "              (default 1920x1080, a planet 1080x1080)\n"
    "Numbers are written plainly: digits, and for --level a minus sign and a decimal\n"
    "point (4,-10.5), for --smooth-seconds a decimal point; no blanks and no plus sign.\n";

namespace {

// Options that take the next argument as their value. sortWords takes that argument whatever it
// is, so "--codec --force" gives --codec the value "--force", which the codec check then refuses.
const QStringList kValueOptions = {QStringLiteral("codec"), QStringLiteral("bitrate"), QStringLiteral("width"),
                                   QStringLiteral("output-dir"), QStringLiteral("jobs"), QStringLiteral("level"),
                                   QStringLiteral("stabilize"), QStringLiteral("smooth-seconds"),
                                   QStringLiteral("reframe"), QStringLiteral("projection"), QStringLiteral("size")};
// Options without a value; none of them can swallow the argument that follows.
const QStringList kFlags = {QStringLiteral("force"), QStringLiteral("no-match"), QStringLiteral("skip-existing"),
                            QStringLiteral("list-outputs")};

// Digits only: no blanks, no sign, as the usage says.
bool wholeNumber(const QString& text, int low, int high, int& out) {
    // With at most nine digits the value is below 10^9, so toInt cannot overflow an int. An empty
    // string or any character other than a digit fails here.
    if (text.isEmpty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return false;
    // Leading zeros are accepted: "0040" becomes 40.
    const int value = text.toInt();
    if (value < low || value > high)
        return false;
    // out is written only on success, so a refused value leaves the earlier one in place.
    out = value;
    return true;
}

// The words the parser gets: the options as given, then "--" and the
// files in their order (a file may start with one dash: "-" or "-a.mp4").
// False with the reason when an option is unknown or lacks its value.
bool sortWords(const QStringList& arguments, QStringList& words, QStringList& files, QString& reason) {
    // QCommandLineParser::parse treats the first word as the program's name, so one is supplied
    // ahead of the options.
    words = QStringList{QStringLiteral("vistamo-stitch")};
    for (int k = 0; k < arguments.size(); ++k) {
        const QString& a = arguments[k];
        // Everything after a bare "--" is a file, even when it looks like an option.
        if (a == QLatin1String("--")) {
            files << arguments.mid(k + 1);
            break;
        }
        // Only a double dash marks an option, so "-h", "-" and "-a.mp4" at this point count as
        // files.
        if (!a.startsWith(QLatin1String("--"))) {
            files << a;
            continue;
        }
        // The "--name=value" form is not split, so "--codec=h264" is looked up as "codec=h264" and
        // rejected as an unknown option.
        const QString name = a.mid(2);
        if (kFlags.contains(name)) {
            words << a;
        } else if (!kValueOptions.contains(name)) {
            reason = QStringLiteral("unknown option %1").arg(a);
            return false;
        } else if (k + 1 >= arguments.size()) {
            reason = QStringLiteral("%1 needs a value").arg(a);
            return false;
        } else {
            words << a << arguments[++k];
        }
    }
    // Placing the files after "--" keeps the parser from reading them as options, and each keeps
    // its original position in the list.
    words << QStringLiteral("--") << files;
    return true;
}

}  // namespace

bool parseStitchArguments(const QStringList& arguments, BatchOptions& options, QString& reason, bool* showUsage) {
    // Resetting options first means nothing is carried over from an earlier call when this call
    // returns early.
    options = BatchOptions();
    // The usage text is shown by default; only a failure in the keyframe file turns it off.
    if (showUsage)
        *showUsage = true;
    QStringList words;
    if (!sortWords(arguments, words, options.files, reason))
        return false;
    QCommandLineParser parser;
    for (const QString& name : kValueOptions)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString& name : kFlags)
        parser.addOption(QCommandLineOption(name));
    // If this fails, the parser's own error text becomes the reason.
    if (!parser.parse(words)) {
        reason = parser.errorText();
        return false;
    }
    options.force = parser.isSet(QStringLiteral("force"));
    options.skipExisting = parser.isSet(QStringLiteral("skip-existing"));
    options.listOutputs = parser.isSet(QStringLiteral("list-outputs"));
    // Matching the two lenses is on unless --no-match is given.
    options.matchLenses = !parser.isSet(QStringLiteral("no-match"));
    // Each value is checked as given, the last one kept.
    for (const QString& value : parser.values(QStringLiteral("codec"))) {
        if (value != QLatin1String("h264") && value != QLatin1String("hevc")) {
            reason = QStringLiteral("--codec is h264 or hevc, not \"%1\"").arg(value);
            return false;
        }
        options.codec = value;
    }
    for (const QString& value : parser.values(QStringLiteral("bitrate")))
        if (!wholeNumber(value, 1, 1000, options.bitrateMbps)) {
            reason = QStringLiteral("--bitrate is a whole number of Mbit/s from 1 to 1000");
            return false;
        }
    for (const QString& value : parser.values(QStringLiteral("width")))
        if (!wholeNumber(value, kWidthStep, 16384, options.width) || options.width % kWidthStep != 0) {
            reason = QStringLiteral("--width is a multiple of %1 from %1 to 16384").arg(kWidthStep);
            return false;
        }
    for (const QString& value : parser.values(QStringLiteral("level"))) {
        std::string why;
        // parseLevel fills options.level and supplies its own reason when it fails. The given text
        // is passed through text::forLog before it goes into the message.
        if (!lens::parseLevel(value.toStdString(), options.level, &why)) {
            reason = QStringLiteral("--level %1: %2")
                         .arg(QString::fromStdString(text::forLog(value.toStdString(), 40)), QString::fromStdString(why));
            return false;
        }
    }
    for (const QString& value : parser.values(QStringLiteral("stabilize")))
        if (!motion::modeOfWord(value.toStdString(), options.stabilize.mode)) {
            reason = QStringLiteral("--stabilize is smooth, horizon or off, not \"%1\"").arg(value);
            return false;
        }
    for (const QString& value : parser.values(QStringLiteral("smooth-seconds"))) {
        // Digits with at most one decimal point, nothing else.
        static const QRegularExpression plain(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,6})?$"));
        // The pattern allows one to three whole digits and up to six decimals. QLocale::c() makes
        // '.' the decimal point whatever the system locale is. "1,5" does not match and becomes
        // -1, while "0.05" matches but falls below the minimum.
        const double seconds = plain.match(value).hasMatch() ? QLocale::c().toDouble(value) : -1;
        // The range is written as a negation so that a NaN would be refused as well.
        if (!(seconds >= motion::kMinSmoothSeconds && seconds <= motion::kMaxSmoothSeconds)) {
            reason = QStringLiteral("--smooth-seconds is a number of seconds from 0.1 to 10");
            return false;
        }
        options.stabilize.smoothSeconds = seconds;
    }
    for (const QString& value : parser.values(QStringLiteral("jobs")))
        if (!wholeNumber(value, 1, 16, options.jobs)) {
            reason = QStringLiteral("--jobs is a whole number from 1 to 16");
            return false;
        }
    for (const QString& value : parser.values(QStringLiteral("output-dir"))) {
        // The folder must already exist when the arguments are parsed; it is never created here.
        if (!QFileInfo(value).isDir()) {
            reason = QStringLiteral("--output-dir %1 is not a folder").arg(value);
            return false;
        }
        options.outputDir = value;
    }
    for (const QString& value : parser.values(QStringLiteral("projection"))) {
        // parseProjection may accept a word for the equirectangular projection, but that
        // projection is the default panorama, so only flat and planet are allowed here.
        if (!reframe::parseProjection(value.toStdString(), options.projection) ||
            options.projection == reframe::Projection::Equirectangular) {
            reason = QStringLiteral("--projection is flat or planet, not \"%1\"").arg(value);
            return false;
        }
    }
    for (const QString& value : parser.values(QStringLiteral("reframe"))) {
        // Read now: a bad line stops the batch before anything is written.
        std::string why;
        // The path is converted to local file-name bytes before it is read. A bad keyframe line
        // therefore ends the run before any file is stitched.
        if (!reframe::readKeyframeFile(QFile::encodeName(value).toStdString(), options.keys, why)) {
            reason = QString::fromLocal8Bit(why.c_str());
            // The fault lies in the keyframe file, not in how the command was written, so the
            // usage text would not help.
            if (showUsage)
                *showUsage = false;
            return false;
        }
        options.keyframes = QFileInfo(value).absoluteFilePath();
        // Flat becomes the projection only when --projection did not choose one, because
        // --projection was read first.
        if (options.projection == reframe::Projection::Equirectangular)
            options.projection = reframe::Projection::Flat;
    }
    for (const QString& value : parser.values(QStringLiteral("size"))) {
        // The separator is a lowercase 'x' only. "1920X1080" splits into one side and
        // "1920x1080x2" into three, and both are refused.
        const QStringList sides = value.split(QLatin1Char('x'));
        if (sides.size() != 2 || !wholeNumber(sides[0], 16, 8192, options.size[0]) ||
            !wholeNumber(sides[1], 16, 8192, options.size[1]) || options.size[0] % 2 != 0 || options.size[1] % 2 != 0) {
            reason = QStringLiteral("--size is WIDTHxHEIGHT, even sides from 16 to 8192, not \"%1\"").arg(value);
            return false;
        }
    }
    // A nonzero width means --size was given, yet the output is a panorama, whose size comes from
    // --width instead.
    if (options.projection == reframe::Projection::Equirectangular && options.size[0] > 0) {
        reason = QStringLiteral("--size is for --reframe and --projection; --width sets a panorama's");
        return false;
    }
    if (options.projection != reframe::Projection::Equirectangular && options.size[0] == 0) {
        // When --size is absent, a reframed output gets 1920x1080 and a little planet gets
        // 1080x1080.
        options.size[0] = options.projection == reframe::Projection::Planet ? 1080 : 1920;
        options.size[1] = 1080;
    }
    // Checked last, so "--jobs 0" with no files reports the --jobs error rather than the missing
    // files.
    if (options.files.isEmpty()) {
        reason = QStringLiteral("no FILE given");
        return false;
    }
    return true;
}
// notr-end

}  // namespace vistamo::exporting
