// vistamo-samplegen: writes the deterministic sample media that tests,
// benchmarks and the README's demo use. Frames are rendered here and encoded
// by the ffmpeg command; stills are tagged by exiftool.
//
//   vistamo-samplegen --out DIR [--width W] [--duration S] [--fps N] [--turn DEG_PER_S]
//                     [--slant PITCH,ROLL] [--twins-only] [--shake] [--shake-long]
//
// Writes into DIR: scene.png, standard.{mp4,jpg}, twins.{mp4,jpg},
// sphere.{mp4,jpg}, twins-25fps.mp4, twins-60fps.mp4 and twins-silent.mp4
// (one second each), and damaged/ with files for bad-input tests; with
// --twins-only just scene.png and twins.{mp4,jpg}. --slant holds the
// two-lens camera at a slant that a levelling of PITCH,ROLL corrects.
// --shake writes, instead, scene.png and two-lens clips of the still scene
// seen by a shaken camera that starts level: shake.mp4, and shake-pan.mp4 panning 45° over the clip (and with
// --shake-long shake-long.mp4 of 600 frames), each with NAME.truth, the
// camera's true turn per frame (shake.h).
#include <QCommandLineParser>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "lens_model.h"
#include "camm_track.h"
#include "shake.h"
#include "sample_calibration.h"
#include "scene.h"

namespace {

using samplegen::SceneUv;

// Settings read from the command line; each default holds unless its option is given, and
// parseOptions range-checks width, duration and fps before use.
struct Options {
    std::string out;
    int width = 960;
    double duration = 3.0;
    int fps = 30;
    double turnDegPerSecond = 12.0;  // the scene turns slowly so frames differ
    samplegen::Slant slant;          // the two-lens camera held at a slant
    bool twinsOnly = false;          // only the scene and the two-lens still and clip
    bool shake = false;              // the shaken-camera clips instead
    bool shakeLong = false;          // and the 600-frame one
};

// Reports on stderr and ends the process with status 1; it never returns, so callers go on as if
// the failing step had succeeded.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "vistamo-samplegen: %s\n", message.c_str());
    std::exit(1);
}

// Wraps s in single quotes for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// Runs the command through the shell; any nonzero status ends the program with the command in the
// message.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0)
        fail("command failed: " + command);
}

// Where one output pixel looks in the scene; computed once per picture kind.
using PixelMap = std::vector<SceneUv>;

// Samples at pixel centres (x + 0.5, y + 0.5) and stores row-major at y·w + x; size_t keeps the
// product from overflowing int.
PixelMap makeMap(int w, int h, const std::function<SceneUv(double, double)>& at) {
    PixelMap map(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            map[size_t(y) * w + x] = at(x + 0.5, y + 0.5);
    return map;
}

// Pixels the map marks outside are black; the others sample the scene at the given turn, each
// channel rounded to nearest and narrowed to a byte.
void renderFrame(const samplegen::Scene& scene, const PixelMap& map, double turn,
                 std::vector<uint8_t>& rgb) {
    rgb.resize(map.size() * 3);
    for (size_t i = 0; i < map.size(); ++i) {
        uint8_t* p = &rgb[i * 3];
        if (!map[i].inside) {
            p[0] = p[1] = p[2] = 0;
            continue;
        }
        samplegen::Rgb c = scene.sample(map[i].u, map[i].v, turn);
        p[0] = uint8_t(std::lround(c.r));
        p[1] = uint8_t(std::lround(c.g));
        p[2] = uint8_t(std::lround(c.b));
    }
}

// An output picture kind: its size, its pixel map, and the metadata that writeVideo and writeStill
// add only when calibText is not empty.
struct Picture {
    std::string name;  // file stem
    int width, height;
    PixelMap map;
    std::string calibText;  // empty: none
    std::string serial;
};

// -y overwrites existing outputs and -nostdin stops ffmpeg from reading keyboard commands, since
// stdin carries the raw frames.
const char* kQuietFfmpeg = "ffmpeg -hide_banner -nostdin -loglevel error -y ";

// Declared ahead so the three-argument writeVideo below can pass a Clip before Clip is defined.
struct Clip;
void writeVideo(const Options& o, const samplegen::Scene& scene, const Picture& pic, const Clip& clip);

// The scene seen through pic, turning, for duration seconds at fps.
struct Clip {
    std::string file;  // under the output folder
    int fps;
    double duration;
    bool withAudio;
};

// Two-channel test tone, 440 Hz and 660 Hz at quarter amplitude, 48 kHz; callers append the
// duration in seconds after d=.
const char* kTone = "aevalsrc=0.25*sin(2*PI*440*t)|0.25*sin(2*PI*660*t):s=48000:d=";

// The default clip: NAME.mp4 at the options' rate and duration, with sound.
void writeVideo(const Options& o, const samplegen::Scene& scene, const Picture& pic) {
    writeVideo(o, scene, pic, Clip{pic.name + ".mp4", o.fps, o.duration, true});
}

// Pipes raw rgb24 frames into ffmpeg; -shortest ends the file with the shorter stream, -g fps puts
// a keyframe every second, and the bitexact flags keep repeated runs byte-identical.
void writeVideo(const Options& o, const samplegen::Scene& scene, const Picture& pic, const Clip& clip) {
    const std::string path = o.out + "/" + clip.file;
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", pic.width, pic.height);
    std::string cmd = std::string(kQuietFfmpeg) + "-f rawvideo -pix_fmt rgb24 -s " + size + " -r " +
                      std::to_string(clip.fps) + " -i - ";
    if (clip.withAudio)
        cmd += "-f lavfi -i " + quote(kTone + std::to_string(clip.duration)) +
               " -map 0:v -map 1:a -c:a aac -b:a 128k -shortest -flags:a +bitexact";
    // BT.709, as cameras record HD, tagged so that every decoder agrees.
    cmd += " -vf scale=out_color_matrix=bt709:out_range=tv -colorspace bt709 -color_primaries bt709"
           " -color_trc bt709 -c:v libx264 -preset veryfast -crf 16 -g " + std::to_string(clip.fps) +
           " -pix_fmt yuv420p -fflags +bitexact -flags:v +bitexact";
    // The calibration text goes in as an original_format tag; use_metadata_tags lets the mp4 muxer
    // write that custom key.
    if (!pic.calibText.empty())
        cmd += " -metadata original_format=" + quote(pic.calibText) + " -movflags use_metadata_tags";
    cmd += " " + quote(path);
    FILE* pipe = popen(cmd.c_str(), "w");
    if (!pipe)
        fail("cannot start ffmpeg");
    // Frame count rounds duration × rate: 3 s at 30 fps gives 90, 1 s at 25 fps gives 25.
    const int frames = int(std::lround(clip.duration * clip.fps));
    std::vector<uint8_t> rgb;
    for (int f = 0; f < frames; ++f) {
        // Turn in whole turns, with time taken from the clip's own rate so 25 and 60 fps clips
        // turn equally fast: frame 30 at 12°/s and 30 fps gives 30·12/30/360 = 1/30.
        const double turn = f * o.turnDegPerSecond / clip.fps / 360.0;
        renderFrame(scene, pic.map, turn, rgb);
        // A short write means ffmpeg has stopped reading; the loop stops and pclose reports the
        // failure.
        if (std::fwrite(rgb.data(), 1, rgb.size(), pipe) != rgb.size())
            break;
    }
    if (pclose(pipe) != 0)
        fail("ffmpeg failed writing " + path);
}

// The first frame as a still (JPEG, or PNG by the extension).
void writeStill(const samplegen::Scene& scene, const Picture& pic, const std::string& path) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", pic.width, pic.height);
    std::string cmd = std::string(kQuietFfmpeg) + "-f rawvideo -pix_fmt rgb24 -s " + size +
                      " -i - -frames:v 1 -q:v 2 -fflags +bitexact -flags:v +bitexact " + quote(path);
    FILE* pipe = popen(cmd.c_str(), "w");
    if (!pipe)
        fail("cannot start ffmpeg");
    std::vector<uint8_t> rgb;
    renderFrame(scene, pic.map, 0.0, rgb);
    // The write's count is not checked here; the pclose status below decides success.
    std::fwrite(rgb.data(), 1, rgb.size(), pipe);
    if (pclose(pipe) != 0)
        fail("ffmpeg failed writing " + path);
    if (!pic.calibText.empty())
        run("exiftool -q -q -overwrite_original -LensModel=" + quote(pic.calibText) +
            " -ExifIFD:SerialNumber=" + quote(pic.serial) + " " + quote(path));
}

// A two-lens clip of the still scene seen by a camera moving as motion
// says, and its truth file beside it.
void writeShakeClip(const Options& o, const samplegen::Scene& scene, const samplegen::TwinsCalibration& cal,
                    const std::string& name, int frames, const samplegen::ShakeMotion& motion) {
    // Frames are 2:1. Per-pixel directions are computed once, since only the camera's turn changes
    // between frames.
    const int w = o.width, h = o.width / 2;
    // Each pixel's direction in the lens frame, once.
    std::vector<double> directions(size_t(w) * h * 3);
    std::vector<uint8_t> inside(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            inside[i] = samplegen::twinsPixelDirection(cal, w, h, x + 0.5, y + 0.5, &directions[3 * i]);
        }
    const std::string path = o.out + "/" + name + ".mp4";
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", w, h);
    // Audio length in seconds, so the tone matches the frame count rather than o.duration (the
    // long clip has 600 frames).
    const double seconds = double(frames) / o.fps;
    // The same encoding as writeVideo, always with sound and the built-in two-lens calibration
    // tag.
    const std::string cmd = std::string(kQuietFfmpeg) + "-f rawvideo -pix_fmt rgb24 -s " + size + " -r " +
                            std::to_string(o.fps) + " -i - -f lavfi -i " + quote(kTone + std::to_string(seconds)) +
                            " -map 0:v -map 1:a -c:a aac -b:a 128k -shortest -flags:a +bitexact"
                            " -vf scale=out_color_matrix=bt709:out_range=tv -colorspace bt709 -color_primaries bt709"
                            " -color_trc bt709 -c:v libx264 -preset veryfast -crf 16 -g " + std::to_string(o.fps) +
                            " -pix_fmt yuv420p -fflags +bitexact -flags:v +bitexact -metadata original_format=" +
                            quote(samples::kTwinsCalibText) + " -movflags use_metadata_tags " + quote(path);
    FILE* pipe = popen(cmd.c_str(), "w");
    if (!pipe)
        fail("cannot start ffmpeg");
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    std::vector<samplegen::Turn> turns;
    std::vector<long long> times;
    for (int f = 0; f < frames; ++f) {
        // Each frame's time is stored in microseconds next to its turn; both lists become the
        // truth file once encoding succeeds.
        const double t = double(f) / o.fps;
        const samplegen::Turn camera = motion.at(t);
        turns.push_back(camera);
        times.push_back(std::llround(t * 1e6));
        for (size_t i = 0; i < inside.size(); ++i) {
            uint8_t* p = &rgb[i * 3];
            if (!inside[i]) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            double seen[3];
            // The camera's turn carries the lens-frame direction into the scene; the scene itself
            // stays still (turn 0).
            samplegen::apply(camera, &directions[3 * i], seen);
            const SceneUv uv = samplegen::sceneOfDirection(seen);
            const samplegen::Rgb c = scene.sample(uv.u, uv.v, 0.0);
            p[0] = uint8_t(std::lround(c.r));
            p[1] = uint8_t(std::lround(c.g));
            p[2] = uint8_t(std::lround(c.b));
        }
        if (std::fwrite(rgb.data(), 1, rgb.size(), pipe) != rgb.size())
            break;
    }
    if (pclose(pipe) != 0)
        fail("ffmpeg failed writing " + path);
    // Written only after ffmpeg succeeded; the truth rows follow frame order.
    if (!samplegen::writeTruth(o.out + "/" + name + ".truth", times, turns))
        fail("cannot write " + o.out + "/" + name + ".truth");
}

// Reads the whole file as bytes; a file that cannot be opened ends the program.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An empty write (null data, size 0) still creates or truncates the file; a failed open or write
// is caught by the stream check.
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out)
        fail("cannot write " + path);
}

// Points the value offset of the LensModel entry (0xA434) of an EXIF JPEG
// at 0xFFFFFFF0: 32-bit arithmetic on "offset + size" wraps past it.
bool breakLensModelOffset(std::vector<uint8_t>& jpg) {
    // Starts past the SOI marker and scans for the first APP1 (FF E1); with none, i ends at the
    // last byte and the size check below returns false.
    size_t i = 2;
    while (i + 1 < jpg.size() && !(jpg[i] == 0xFF && jpg[i + 1] == 0xE1))
        ++i;
    // TIFF header offset: 2 marker bytes, 2 length bytes and the 6-byte "Exif\0\0" = 10.
    const size_t tiff = i + 10;  // marker, length, "Exif\0\0"
    if (tiff + 8 > jpg.size())
        return false;
    // "II" marks little-endian TIFF data; anything else is read big-endian.
    const bool little = jpg[tiff] == 'I';
    auto u16 = [&](size_t p) {
        return little ? jpg[p] | jpg[p + 1] << 8 : jpg[p] << 8 | jpg[p + 1];
    };
    auto u32 = [&](size_t p) {
        return little ? uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16
                      : uint32_t(u16(p)) << 16 | uint32_t(u16(p + 2));
    };
    // An IFD is a 16-bit count followed by 12-byte entries; 0 means not found, as no real entry
    // can sit at offset 0. Entries running past the buffer are skipped.
    auto findEntry = [&](size_t ifd, int tag) -> size_t {
        if (ifd + 2 > jpg.size()) return 0;
        int n = u16(ifd);
        for (int k = 0; k < n; ++k) {
            size_t e = ifd + 2 + 12 * size_t(k);
            if (e + 12 <= jpg.size() && u16(e) == tag)
                return e;
        }
        return 0;
    };
    // IFD0's offset is at TIFF+4, relative to the TIFF start; 0x8769 is the Exif IFD pointer tag,
    // whose value lies at entry+8.
    size_t pointer = findEntry(tiff + u32(tiff + 4), 0x8769);
    if (!pointer) return false;
    size_t lens = findEntry(tiff + u32(pointer + 8), 0xA434);
    if (!lens) return false;
    // The same value written in the file's byte order.
    const uint8_t le[4] = {0xF0, 0xFF, 0xFF, 0xFF}, be[4] = {0xFF, 0xFF, 0xFF, 0xF0};
    std::memcpy(&jpg[lens + 8], little ? le : be, 4);
    return true;
}

// Reads twins.mp4, twins.jpg and scene.png, so main must write these first.
void writeDamaged(const Options& o) {
    const std::string dir = o.out + "/damaged";
    mkdir(dir.c_str(), 0755);
    std::vector<uint8_t> mp4 = readFile(o.out + "/twins.mp4");
    // Keeps the first 3/5: a 1,000,000-byte clip becomes 600,000 bytes.
    writeFile(dir + "/truncated.mp4", mp4.data(), mp4.size() * 3 / 5);
    std::vector<uint8_t> jpg = readFile(o.out + "/twins.jpg");
    if (!breakLensModelOffset(jpg))
        fail("twins.jpg has no LensModel entry to damage");
    writeFile(dir + "/bad-offsets.jpg", jpg.data(), jpg.size());
    std::vector<uint8_t> png = readFile(o.out + "/scene.png");
    // PNG bytes under a .jpg name.
    writeFile(dir + "/png-named.jpg", png.data(), png.size());
    writeFile(dir + "/empty.jpg", nullptr, 0);
    writeFile(dir + "/empty.mp4", nullptr, 0);
    // The movie header's contents zeroed: the box is there, nothing in it.
    std::vector<uint8_t> zeroed = mp4;
    // Finds the first "moov", reads its big-endian 32-bit size from the four bytes before, and
    // zeroes what follows the type, clamped to the file's end; starting at 4 keeps i − 4 valid.
    // Without a match the copy stays unchanged.
    const uint8_t moov[4] = {'m', 'o', 'o', 'v'};
    for (size_t i = 4; i + 4 <= zeroed.size(); ++i) {
        if (std::memcmp(&zeroed[i], moov, 4) != 0)
            continue;
        const size_t size = size_t(zeroed[i - 4]) << 24 | size_t(zeroed[i - 3]) << 16 |
                            size_t(zeroed[i - 2]) << 8 | zeroed[i - 1];
        std::memset(&zeroed[i + 4], 0, std::min(size - 8, zeroed.size() - i - 4));
        break;
    }
    writeFile(dir + "/zeroed-moov.mp4", zeroed.data(), zeroed.size());
    // Sound and the calibration text, but no picture.
    run(std::string(kQuietFfmpeg) + "-f lavfi -i " + quote(std::string(kTone) + "1") +
        " -c:a aac -b:a 128k -fflags +bitexact -flags:a +bitexact -metadata original_format=" +
        quote(samples::kTwinsCalibText) + " -movflags use_metadata_tags " + quote(dir + "/audio-only.mp4"));
}

// Checks every word by hand before QCommandLineParser sees it, so positional words, --name=value
// forms and unknown names are refused.
Options parseOptions(int argc, char** argv) {
    const char* const usage =
        "\nusage: vistamo-samplegen --out DIR [--width W] [--duration S] [--fps N] [--turn DEG_PER_S]"
        " [--slant PITCH,ROLL] [--twins-only] [--shake] [--shake-long]";
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QStringList valued = {"out", "width", "duration", "fps", "turn", "slant"};
    for (const QString& name : valued)
        parser.addOption(QCommandLineOption(name, QString(), "value"));
    parser.addOption(QCommandLineOption("twins-only"));
    parser.addOption(QCommandLineOption("shake"));
    parser.addOption(QCommandLineOption("shake-long"));
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    // Every word is an option or an option's value.
    for (int i = 1; i < words.size(); ++i) {
        const QString name = words[i].mid(2);
        const QStringList flags = {"twins-only", "shake", "shake-long"};
        if (!words[i].startsWith("--") || !(valued.contains(name) || flags.contains(name)))
            fail("unknown option " + words[i].toStdString() + usage);
        // Skipping the value keeps it from being checked as an option: --slant -3,2 passes.
        if (valued.contains(name) && ++i >= words.size())
            fail("missing value after " + words[i - 1].toStdString());
    }
    if (!parser.parse(words))
        fail(parser.errorText().toStdString() + usage);
    Options o;
    auto value = [&parser](const char* name) { return parser.value(name).toStdString(); };
    if (parser.isSet("out")) o.out = value("out");
    // atoi and atof give 0 for text that is not a number; the range checks below then reject
    // width, fps and duration, while turn accepts any value.
    if (parser.isSet("width")) o.width = std::atoi(value("width").c_str());
    if (parser.isSet("duration")) o.duration = std::atof(value("duration").c_str());
    if (parser.isSet("fps")) o.fps = std::atoi(value("fps").c_str());
    if (parser.isSet("turn")) o.turnDegPerSecond = std::atof(value("turn").c_str());
    if (parser.isSet("slant")) {
        const std::string v = value("slant");
        // The value needs a number, a comma and a number that ends the text: "2.5,-1" gives pitch
        // 2.5 and roll −1; "2.5" fails.
        char* end = nullptr;
        o.slant.pitch = std::strtod(v.c_str(), &end);
        if (*end != ',') fail("--slant takes PITCH,ROLL in degrees");
        o.slant.roll = std::strtod(end + 1, &end);
        if (*end != '\0') fail("--slant takes PITCH,ROLL in degrees");
    }
    o.twinsOnly = parser.isSet("twins-only");
    o.shake = parser.isSet("shake");
    o.shakeLong = parser.isSet("shake-long");
    if (o.out.empty()) fail("--out DIR is required");
    // A multiple of 4 keeps the height w/2, and so the sphere's side, even, as yuv420p needs even
    // dimensions.
    if (o.width < 64 || o.width > 8192 || o.width % 4 != 0) fail("--width must be a multiple of 4 in 64..8192");
    if (o.duration <= 0 || o.duration > 600) fail("--duration must be in (0, 600] seconds");
    if (o.fps < 1 || o.fps > 120) fail("--fps must be in 1..120");
    return o;
}

}  // namespace

// Leaves mkdir's result unchecked, so an existing folder is reused; the scene is rendered at twice
// the output width.
int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    mkdir(o.out.c_str(), 0755);
    const int w = o.width, h = o.width / 2;
    const samplegen::Scene scene(2 * w);

    // The scene picture itself, scaled to w × h, with every pixel inside.
    Picture standard{"standard", w, h, {}, {}, {}};
    standard.map = makeMap(w, h, [&](double x, double y) {
        return SceneUv{float(x / w), float(y / h), true};
    });

    samplegen::TwinsCalibration twinsCal;
    if (!samplegen::parseTwinsCalibration(samples::kTwinsCalibText, twinsCal))
        fail("bad built-in calibration text");
    // The two-lens map follows the built-in calibration, with the requested slant.
    Picture twins{"twins", w, h, {}, samples::kTwinsCalibText, samples::kTwinsSerial};
    twins.map = makeMap(w, h, [&](double x, double y) {
        return samplegen::twinsPixelToScene(twinsCal, w, h, x, y, o.slant);
    });

    // One circle in a square picture, calibrated on that picture itself.
    const int side = h;
    const int centre = side / 2;
    const int radius = side / 2 - 2 - samples::kSphereRim;
    char sphereText[128];
    std::snprintf(sphereText, sizeof sphereText, "5_%d_%d_%d_%d_%d_%g_0_0_0", radius, centre,
                  centre, side, side, double(samples::kSphereFov));
    Picture sphere{"sphere", side, side, {}, sphereText, samples::kTwinsSerial};
    // Scene content runs out to radius + kSphereRim, while colatitude fov/2 falls at the
    // renderer's effective radius.
    const int effective = samplegen::rendererEffectiveRadius(radius, centre);
    sphere.map = makeMap(side, side, [&](double x, double y) {
        return samplegen::spherePixelToScene(centre, centre, effective, radius + samples::kSphereRim,
                                             samples::kSphereFov, x, y);
    });

    // Shake mode writes scene.png and the shaken clips, then returns before any other output.
    if (o.shake) {
        writeStill(scene, standard, o.out + "/scene.png");
        const int frames = int(std::lround(o.duration * o.fps));
        // shake.mp4 uses a default-constructed motion.
        writeShakeClip(o, scene, twinsCal, "shake", frames, {});
        // The same clip carrying the same motion as camera motion metadata.
        std::vector<vistamo::motion::CammSample> samples;
        // The same motion as readings every 5000 µs (200 per second); type 2 becomes gyroscope,
        // any other type acceleration.
        for (const samplegen::MotionReading& r : samplegen::motionReadings({}, o.duration, 5000)) {
            vistamo::motion::CammSample s;
            s.timeUs = r.timeUs;
            s.type = r.type == 2 ? vistamo::motion::CammType::Gyroscope : vistamo::motion::CammType::Acceleration;
            s.vector = {float(r.v[0]), float(r.v[1]), float(r.v[2])};
            samples.push_back(s);
        }
        const mp4::CammResult camm = mp4::addCameraMotionTrack(QString::fromStdString(o.out + "/shake.mp4"),
                                                               QString::fromStdString(o.out + "/shake-camm.mp4"), samples);
        if (!camm.ok())
            fail("cannot write shake-camm.mp4: " + camm.detail.toStdString());
        // The camera-motion copy has the same frames, so its truth is shake.truth.
        run("cp " + quote(o.out + "/shake.truth") + " " + quote(o.out + "/shake-camm.truth"));
        // Pans 45° over the clip: 3 s gives 15°/s.
        writeShakeClip(o, scene, twinsCal, "shake-pan", frames, {45.0 / o.duration});
        // 600 frames regardless of --duration.
        if (o.shakeLong)
            writeShakeClip(o, scene, twinsCal, "shake-long", 600, {});
        return 0;
    }
    // scene.png comes first in every mode; writeDamaged reads it.
    writeStill(scene, standard, o.out + "/scene.png");
    if (o.twinsOnly) {
        writeStill(scene, twins, o.out + "/twins.jpg");
        writeVideo(o, scene, twins);
        return 0;
    }
    // A JPEG still and a clip for each of the three picture kinds.
    for (const Picture* pic : {&standard, &twins, &sphere}) {
        writeStill(scene, *pic, o.out + "/" + pic->name + ".jpg");
        writeVideo(o, scene, *pic);
    }
    // Other rates, and a clip without sound, for the video export.
    writeVideo(o, scene, twins, Clip{"twins-25fps.mp4", 25, 1.0, true});
    writeVideo(o, scene, twins, Clip{"twins-60fps.mp4", 60, 1.0, true});
    writeVideo(o, scene, twins, Clip{"twins-silent.mp4", o.fps, 1.0, false});
    // Last, as it reads twins.mp4, twins.jpg and scene.png written above.
    writeDamaged(o);
    return 0;
}
