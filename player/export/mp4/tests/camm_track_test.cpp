// Camera motion (camm) tracks added to MP4 files that the ffmpeg command
// wrote: ffprobe still reads them, the video and audio packets are the
// same, the reader gives back every sample and time, and a later spherical
// injection keeps the track right. Also the offsets on hand-built trees, the
// refusals, and damaged or foreign samples on reading.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QBuffer>
#include <QFile>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "box_builder.h"
#include "camera_motion.h"
#include "camm_track.h"
#include "mp4_log.h"
#include "spherical_metadata.h"
#include "tool_run.h"

namespace {

using namespace mp4test;
using vistamo::media::CameraMotionStatus;
using vistamo::media::readCameraMotion;
using vistamo::motion::CammSample;
using vistamo::motion::CammType;
using vistamo::testing::ScratchFolder;

const std::string kFixtures = MP4_FIXTURES_DIR;
// Both paths come from build definitions, so fixtures are read in place and every output goes into
// the scratch folder.
const std::string kTwins = std::string(VISTAMO_SAMPLES_DIR) + "/twins.mp4";

// Wraps the string in single quotes for the shell that popen starts; each embedded quote becomes
// '\'' (close, escaped quote, reopen), so a'b becomes 'a'\''b' and a path with spaces or quotes
// reaches the tool as one word.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command; returns its exit status and standard output.
int run(const std::string& command, std::string* out = nullptr) {
    // Only standard output is piped; a caller that wants error text appends 2>&1 to the command,
    // as the ffprobe check does.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        text.append(buf, n);
    const int status = pclose(pipe);
    if (out)
        *out = text;
    // pclose returns a wait status: the result is the exit code, or -1 when popen failed or the
    // shell did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One line per video and audio packet: stream, times, size and checksum
// (not the side data, which a spherical injection adds).
std::string mediaPackets(const std::string& path) {
    std::string out;
    // With -c copy the packets are hashed as stored, not decoded; grep drops the '#' header lines
    // and cut keeps the first six comma fields. ffmpeg's errors are not captured, so a failing run
    // yields an empty string.
    run("ffmpeg -nostdin -v error -i " + shellQuote(path) +
            " -map 0:v -map 0:a -c copy -f framemd5 - | grep -v '^#' | cut -d, -f1-6",
        &out);
    return out;
}

// Only type, time and vector are set; every other field keeps CammSample's default.
CammSample vectorSample(CammType type, int64_t timeUs, float x, float y, float z) {
    CammSample s;
    s.type = type;
    s.timeUs = timeUs;
    s.vector = {x, y, z};
    return s;
}

// seconds of motion: the orientation at each frame of 30 per second, the
// gyroscope and the accelerometer read together 200 times a second, and a
// GPS fix each second, in time order (gyroscope before accelerometer).
std::vector<CammSample> motionSamples(double seconds, int64_t startUs = 0) {
    std::vector<CammSample> samples;
    // end is exclusive: no sample is emitted at or after startUs plus the given seconds.
    const int64_t end = startUs + int64_t(seconds * 1e6);
    // Rounds frame * 1e6 / 30 to the nearest microsecond by adding half of 30: frame 1 gives
    // 1000015 / 30 = 33333 and frame 2 gives 66667.
    const auto frameTime = [startUs](int64_t frame) { return startUs + (frame * 1000000 + 15) / 30; };
    // k counts 5 ms readings; frame and fix carry over between iterations, so each orientation and
    // each fix is emitted once, in the first iteration whose reading time t reaches it.
    for (int64_t k = 0, frame = 0, fix = 0;; ++k) {
        const int64_t t = startUs + k * 5000;
        // Orientations due by t are pushed before the readings at t, so times never fall and a
        // frame at the same microsecond as a reading precedes it.
        for (int64_t ft = frameTime(frame); ft <= t && ft < end; ft = frameTime(++frame)) {
            const float f = float(frame);
            samples.push_back(vectorSample(CammType::AngleAxis, ft, 0.01f * f, -0.002f * f, 0.3f));
        }
        // A fix falls on each whole second after startUs and, like the frames, goes before the
        // readings of the same time.
        for (int64_t gt = startUs + fix * 1000000; gt <= t && gt < end; gt = startUs + ++fix * 1000000) {
            CammSample gps;
            gps.type = CammType::Gps;
            gps.timeUs = gt;
            gps.gps = {1.3e9 + double(fix), 3, 47.3769 + 1e-5 * double(fix), 8.5417, 408.5f, 3, 5, 1.25f, 0, 0, 0.5f};
            samples.push_back(gps);
        }
        // The check comes after the two inner loops so frames and fixes between the last reading
        // and end still get in; for 3 s the last reading is k = 599 at 2.995 s.
        if (t >= end)
            break;
        const float a = float(k) * 0.05f;
        samples.push_back(vectorSample(CammType::Gyroscope, t, std::sin(a), std::cos(a), -0.5f * std::sin(2 * a)));
        samples.push_back(vectorSample(CammType::Acceleration, t, 0.2f * std::cos(a), 9.81f, -0.1f * float(k % 7)));
    }
    return samples;
}

// Samples are compared by their encoded bytes, so every encoded field must match exactly, floats
// included; the first mismatch stops the test and SCOPED_TRACE names its index.
void expectSameSamples(const std::vector<CammSample>& read, const std::vector<CammSample>& written) {
    ASSERT_EQ(read.size(), written.size());
    for (size_t k = 0; k < read.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(read[k].timeUs, written[k].timeUs);
        ASSERT_EQ(read[k].type, written[k].type);
        ASSERT_EQ(encodeCammSample(read[k]), encodeCammSample(written[k]));
    }
}

// Gives an empty array when the file cannot be opened, which callers check to catch a missing
// fixture.
QByteArray readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// gtest builds a new fixture for each test, so each test has its own ScratchFolder; the listing
// check in the refusal test relies on that.
class CammTrack : public ::testing::TestWithParam<std::string> {
protected:
    // The trace sink is nulled before each test and the log sinks reset after it, so sink settings
    // do not carry from one test to the next.
    void SetUp() override { mp4::setTraceSink(nullptr); }
    void TearDown() override { mp4::resetLogSinks(); }
    ScratchFolder dir;
};

}  // namespace

// twins.mp4 has "moov" after the media data, the fixture before it.
INSTANTIATE_TEST_SUITE_P(Layouts, CammTrack,
                         ::testing::Values(kTwins, kFixtures + "/moov-first.mp4"));

TEST_P(CammTrack, RealReadersSeeTheTrackAndTheSameMedia) {
    const std::string in = GetParam();
    const QByteArray original = readAll(in);
    ASSERT_FALSE(original.isEmpty()) << in;
    // The input's packet lines are the reference for both the motion file and the tagged file.
    const std::string packets = mediaPackets(in);
    ASSERT_FALSE(packets.empty());
    const std::vector<CammSample> samples = motionSamples(3.0);
    // For 3 s this gives 90 + 600 + 600 + 3 = 1293 samples.
    ASSERT_GT(samples.size(), 1290u);  // 90 orientations, 2 · 600 readings, 3 fixes

    const std::string out = dir / "motion.mp4";
    const mp4::CammResult written =
        mp4::addCameraMotionTrack(QString::fromStdString(in), QString::fromStdString(out), samples);
    ASSERT_TRUE(written.ok()) << written.detail.toStdString();
    // The input file must come out byte for byte unchanged; the track goes only into the new file.
    EXPECT_EQ(readAll(in), original);

    std::string streams;
    EXPECT_EQ(run("ffprobe -v error -show_streams " + shellQuote(out) + " 2>&1", &streams), 0);
    // ffprobe's standard error is merged into the text, so any demuxer complaint fails here.
    EXPECT_EQ(streams.find("error"), std::string::npos) << streams;
    // ffprobe prints codec_type and codec_tag_string on consecutive lines, so one search shows
    // that the data stream itself carries the camm tag.
    EXPECT_NE(streams.find("codec_type=data\ncodec_tag_string=camm"), std::string::npos) << streams;
    EXPECT_NE(streams.find("handler_name=CameraMotionHandler"), std::string::npos);
    EXPECT_TRUE(mediaPackets(out) == packets) << "the video or audio packets changed";

    const auto motion = readCameraMotion(out);
    ASSERT_TRUE(motion.ok()) << motion.reason;
    // Zero unknown samples means every written type was read back as a known one.
    EXPECT_EQ(motion.unknownSamples, 0u);
    expectSameSamples(motion.samples, samples);

    // A later injection moves every offset by one shift; the track's too.
    const QString tagged = QString::fromStdString(dir / "tagged.mp4");
    ASSERT_EQ(mp4::injectSpherical(QString::fromStdString(out), tagged).status, mp4::InjectStatus::Ok);
    EXPECT_TRUE(mediaPackets(tagged.toStdString()) == packets) << "the video or audio packets changed";
    const auto again = readCameraMotion(tagged.toStdString());
    ASSERT_TRUE(again.ok()) << again.reason;
    expectSameSamples(again.samples, samples);
}

TEST_F(CammTrack, ALaterStartIsAnEmptyEditRoundedToTheMovieTick) {
    const std::string in = kFixtures + "/moov-last.mp4";  // a movie tick of 1 ms
    // 500000 µs is a whole millisecond; 250400 µs is not and must be rounded.
    for (int64_t start : {500000, 250400}) {
        SCOPED_TRACE(start);
        const std::vector<CammSample> samples = motionSamples(0.5, start);
        const std::string out = dir / ("later-" + std::to_string(start) + ".mp4");
        ASSERT_TRUE(mp4::addCameraMotionTrack(QString::fromStdString(in), QString::fromStdString(out), samples).ok());
        const auto motion = readCameraMotion(out);
        ASSERT_TRUE(motion.ok()) << motion.reason;
        ASSERT_EQ(motion.samples.size(), samples.size());
        // The start rounds to the nearest 1 ms tick: 500000 gives a shift of 0, while 250400 gives
        // (250900 / 1000) * 1000 - 250400 = -400, so every sample reads back 400 µs earlier.
        const int64_t shift = (start + 500) / 1000 * 1000 - start;
        for (size_t k = 0; k < samples.size(); ++k)
            ASSERT_EQ(motion.samples[k].timeUs, samples[k].timeUs + shift) << k;
    }
}

TEST_F(CammTrack, RefusalsSayWhyAndLeaveNothingBehind) {
    const std::string in = dir / "in.mp4";
    vistamo::testing::copyFile(kFixtures + "/moov-last.mp4", in);
    const std::string out = dir / "out.mp4";
    // A placeholder output that no refused call may overwrite or delete.
    vistamo::testing::writeBytes(out, "kept");
    const auto add = [&](const std::string& from, const std::string& to, const std::vector<CammSample>& samples) {
        return mp4::addCameraMotionTrack(QString::fromStdString(from), QString::fromStdString(to), samples);
    };
    const std::vector<CammSample> good = motionSamples(0.2);

    std::vector<CammSample> falling = good, negative = good, stray = good, gap = good;
    // After the swap, sample 3 holds sample 9's time of 15000 µs and sample 4 is at 5000 µs, hence
    // "sample 4" in the expected reason, counting from 0.
    std::swap(falling[3], falling[9]);
    negative[0].timeUs = -1;
    stray[5].type = CammType(8);
    // 2^32 µs is about 4295 s, just over 71 minutes, so the last gap crosses the limit named in
    // the reason.
    gap.back().timeUs += int64_t(1) << 32;
    struct Case {
        const char* what;
        std::vector<CammSample> samples;
        const char* reason;
    } cases[] = {
        {"no samples", {}, "there are no samples"},
        {"falling times", falling, "sample 4 is earlier than the one before it"},
        {"negative time", negative, "negative time"},
        {"unknown type", stray, "sample 5 has no camera motion type"},
        {"gap of 71 minutes", gap, "longer than 71 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mp4::CammResult r = add(in, out, c.samples);
        EXPECT_EQ(r.status, mp4::CammStatus::CannotAdd);
        EXPECT_NE(r.detail.toStdString().find(c.reason), std::string::npos) << r.detail.toStdString();
    }
    // Writing onto the input itself has its own status rather than a CannotAdd.
    EXPECT_EQ(add(in, in, good).status, mp4::CammStatus::SameFile);
    EXPECT_EQ(add(dir / "missing.mp4", out, good).status, mp4::CammStatus::CannotOpenInput);
    EXPECT_EQ(add(kFixtures + "/not-mp4.mp4", out, good).status, mp4::CammStatus::NotMp4);
    EXPECT_EQ(add(kFixtures + "/fragmented.mp4", out, good).status, mp4::CammStatus::Fragmented);
    // None of the refusals touched the placeholder or the input.
    EXPECT_EQ(vistamo::testing::readBytes(out), "kept");
    EXPECT_EQ(readAll(in), readAll(kFixtures + "/moov-last.mp4"));

    // One track a file.
    const std::string once = dir / "once.mp4";
    ASSERT_TRUE(add(in, once, good).ok());
    // The source now already holds a camm track, so a second one is refused.
    const mp4::CammResult twice = add(once, dir / "twice.mp4", good);
    EXPECT_EQ(twice.status, mp4::CammStatus::CannotAdd);
    EXPECT_EQ(twice.detail, QStringLiteral("the file has a camera motion track already"));
    // No twice.mp4 and no leftover of any refused attempt remains in the folder.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.mp4", "once.mp4", "out.mp4"}));
}

TEST_F(CammTrack, OffsetsStayRightWhenTheSaveWidensOtherTables) {
    // "moov" first, with entries near 2^32 that the growth pushes past it:
    // the save widens that table, which moves the new samples once more.
    const QByteArray mvhd = box("mvhd", be32(0) + be32(0) + be32(0) + be32(1000) + be32(400) + be32(0x00010000) +
                                            be16(0x0100) + QByteArray(10, '\0') + QByteArray(36, '\0') +
                                            QByteArray(24, '\0') + be32(2));
    // The hand-built mvhd is version 0 with timescale 1000, duration 400 and next track ID 2; the
    // checks below read the duration at content offset 16 and the next track ID at offset 96. The
    // second offset passes 2^32 once "moov" grows by 16 bytes, which the new track alone exceeds.
    const std::vector<uint32_t> high = {0xFFFFFF00u, 0xFFFFFFF0u, 100};
    const QByteArray ftyp = box("ftyp", QByteArray("isom\0\0\2\0isomiso2", 16));
    // "moov" precedes "mdat", so every byte "moov" gains moves the media and thus each chunk
    // offset.
    QByteArray bytes = ftyp + box("moov", mvhd + trak("vide", stco(high))) + box("mdat", QByteArray(64, '\x55'));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    mp4::setTraceSink(nullptr);
    // input stays open because addCameraMotionTrack and save are both given it again.
    std::unique_ptr<mp4::Mpeg4Container> tree = mp4::Mpeg4Container::load(input);
    ASSERT_TRUE(tree);
    // Where the media began before any change; the shift is measured from it.
    const uint64_t mdatBefore = tree->firstMdatPosition;
    const std::vector<CammSample> samples = motionSamples(0.6);  // mixed sizes: a GPS fix among vectors
    std::string reason;
    ASSERT_TRUE(mp4::addCameraMotionTrack(*tree, input, samples, reason)) << reason;
    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    ASSERT_TRUE(tree->save(input, output));

    const std::vector<FoundBox> mdats = findBoxes(out, "mdat");
    ASSERT_EQ(mdats.size(), 2u);
    EXPECT_LT(findBoxes(out, "moov").at(0).position, mdats[0].position);  // the samples stay behind "moov"
    // This one shift holds both the new track's bytes and the widening of the video table to
    // 64-bit entries, and it applies to every old offset.
    const uint64_t shift = mdats[0].contentStart() - mdatBefore;
    ASSERT_EQ(findBoxes(out, "co64").size(), 1u);
    ASSERT_EQ(findBoxes(out, "stco").size(), 1u);  // the track's own, small
    // The list ends with the new track's single chunk, which starts at the content of the second
    // "mdat".
    EXPECT_EQ(chunkOffsets(out), (std::vector<uint64_t>{0xFFFFFF00ull + shift, 0xFFFFFFF0ull + shift, 100 + shift,
                                                        mdats[1].contentStart()}));
    // The expected payload is every sample encoded back to back in written order; it must equal
    // the second "mdat" content, its size minus the 8-byte header.
    QByteArray media;
    for (const CammSample& s : samples) {
        const std::vector<uint8_t> b = encodeCammSample(s);
        media.append(reinterpret_cast<const char*>(b.data()), int(b.size()));
    }
    EXPECT_EQ(out.mid(int(mdats[1].contentStart()), int(mdats[1].size - 8)), media);
    // The movie header: the next track ID passes the new one; the movie
    // lasts as long as the track (its last sample at 0.595 s, and as long
    // as the gap before it).
    const FoundBox header = findBoxes(out, "mvhd").at(0);
    // 600 ticks of 1 ms: the last sample at 595 ms plus 5 ms, replacing the 400 of the hand-built
    // header.
    EXPECT_EQ(readBe32(out, header.contentStart() + 16), 600u);
    const FoundBox tkhd = findBoxes(out, "tkhd").at(1);
    // The second tkhd is the new track's; in a version 0 tkhd the track ID sits at content offset
    // 12.
    const uint32_t id = readBe32(out, tkhd.contentStart() + 12);
    EXPECT_EQ(readBe32(out, header.contentStart() + 96), id + 1);
}

TEST_F(CammTrack, TheReaderPassesOverForeignTypesAndRefusesDamage) {
    const std::string in = kFixtures + "/moov-first.mp4";  // the samples go last
    const std::vector<CammSample> samples = motionSamples(0.3);
    const std::string out = dir / "motion.mp4";
    ASSERT_TRUE(mp4::addCameraMotionTrack(QString::fromStdString(in), QString::fromStdString(out), samples).ok());
    const std::string bytes = vistamo::testing::readBytes(out);
    const FoundBox data = findBoxes(QByteArray::fromStdString(bytes), "mdat").back();
    // Byte positions of the second and third samples in the last "mdat", found from the encoded
    // sizes of the samples before them.
    const size_t second = data.contentStart() + encodeCammSample(samples[0]).size();
    const size_t third = second + encodeCammSample(samples[1]).size();

    std::string foreign = bytes;
    foreign[second + 2] = 9;  // a type of a later version of the format
    vistamo::testing::writeBytes(dir / "foreign.mp4", foreign);
    const auto read = readCameraMotion(dir / "foreign.mp4");
    ASSERT_TRUE(read.ok()) << read.reason;
    // The foreign sample is counted and skipped, and the others still read as written.
    EXPECT_EQ(read.unknownSamples, 1u);
    std::vector<CammSample> known = samples;
    known.erase(known.begin() + 1);
    expectSameSamples(read.samples, known);

    std::string reserved = bytes;
    // A nonzero first byte in the third sample, index 2, makes the whole read fail: no samples,
    // and a reason that starts "sample 2 at ".
    reserved[third] = 1;
    vistamo::testing::writeBytes(dir / "reserved.mp4", reserved);
    const auto refused = readCameraMotion(dir / "reserved.mp4");
    EXPECT_EQ(refused.status, CameraMotionStatus::Damaged);
    EXPECT_EQ(refused.reason.rfind("sample 2 at ", 0), 0u) << refused.reason;
    EXPECT_TRUE(refused.samples.empty());

    // Dropping 5 bytes from the end cuts the last sample, since the camm data is at the file's
    // end.
    vistamo::testing::writeBytes(dir / "cut.mp4", bytes.substr(0, bytes.size() - 5));
    // The log level is saved and restored around the read so later tests keep their output.
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);  // the demuxer's own line about the cut packet
    const auto cut = readCameraMotion(dir / "cut.mp4");
    av_log_set_level(level);
    EXPECT_EQ(cut.status, CameraMotionStatus::Damaged);
    EXPECT_NE(cut.reason.find("sample " + std::to_string(samples.size() - 1)), std::string::npos) << cut.reason;

    const auto none = readCameraMotion(in);
    EXPECT_EQ(none.status, CameraMotionStatus::NoTrack);
    EXPECT_EQ(none.reason, "the file has no camera motion track");
    EXPECT_EQ(readCameraMotion(kFixtures + "/not-mp4.mp4").status, CameraMotionStatus::NoTrack);  // a picture
    // A directory path cannot be opened as a file.
    const auto folder = readCameraMotion(dir.path());
    EXPECT_EQ(folder.status, CameraMotionStatus::CannotOpen);
    EXPECT_EQ(folder.reason, "is a directory");
}
