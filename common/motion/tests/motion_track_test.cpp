// A motion track kept on disk: read back whole, refused when it is not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "motion_track.h"

using namespace vistamo::motion;

namespace {

// Fifty samples whose times rise by 33367 µs. Samples with k % 7 == 3 are predicted, and sample
// 0's angle is zero.
MotionTrack someTrack() {
    MotionTrack track;
    track.method = TrackMethod::CameraGyroscope;
    track.gravityKnown = true;
    track.gravity = {0, 0.6, 0.8};
    // These values only need to compare equal after the round trip; the cache test overwrites them
    // with identityOf.
    track.source = {123456789, 1700000000123456789, 0x1234567890abcdefull};
    for (int k = 0; k < 50; ++k) {
        TrackSample s;
        s.timeUs = 1000 + k * 33367;
        s.rotation = fromAxisAngle({0.2, -1, 0.3 * k}, 0.01 * k);
        s.inliers = uint16_t(100 + k);
        s.predicted = k % 7 == 3;
        track.samples.push_back(s);
    }
    return track;
}

// The temporary stream closes at the end of the statement, so the file is complete before anything
// reads it.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(MotionTrack, ReadsBackWholeAndRefusesEverythingElse) {
    const MotionTrack track = someTrack();
    const std::string bytes = encodeTrack(track);
    // The header and 50 fixed-size samples, plus four bytes after them.
    EXPECT_EQ(bytes.size(), kTrackHeaderBytes + 50 * kTrackSampleBytes + 4);
    MotionTrack back;
    ASSERT_TRUE(decodeTrack(bytes, back));
    EXPECT_EQ(back.method, track.method);
    EXPECT_TRUE(back.source == track.source);
    EXPECT_TRUE(back.gravityKnown);
    ASSERT_EQ(back.samples.size(), track.samples.size());
    for (size_t k = 0; k < back.samples.size(); ++k) {
        EXPECT_EQ(back.samples[k].timeUs, track.samples[k].timeUs);
        // Rotations are compared by angle, yet re-encoding below must still give identical bytes.
        EXPECT_LT(angleBetween(back.samples[k].rotation, track.samples[k].rotation), 1e-6);
        EXPECT_EQ(back.samples[k].inliers, track.samples[k].inliers);
        EXPECT_EQ(back.samples[k].predicted, track.samples[k].predicted);
    }
    EXPECT_EQ(encodeTrack(back), bytes);

    std::string problem;
    MotionTrack kept = someTrack();
    // Refusal means decode fails, says why, and leaves kept's 50 samples untouched.
    const auto refused = [&](std::string damaged) {
        problem.clear();
        const bool accepted = decodeTrack(damaged, kept, &problem);
        return !accepted && !problem.empty() && kept.samples.size() == 50;
    };
    EXPECT_TRUE(refused(bytes.substr(0, bytes.size() - 1)));     // cut
    EXPECT_TRUE(refused(bytes + "x"));                            // longer
    EXPECT_TRUE(refused(std::string()));
    std::string flipped = bytes;
    // A single flipped bit inside the sample area must be caught.
    flipped[kTrackHeaderBytes + 40] ^= 0x10;                      // a damaged frame
    EXPECT_TRUE(refused(flipped));
    std::string version = bytes;
    // The expected message shows that byte 7 carries the format's version.
    version[7] = 2;
    EXPECT_TRUE(refused(version));
    EXPECT_NE(problem.find("version"), std::string::npos);
    // Whole bytes that say something unsound: times that do not rise.
    MotionTrack falling = someTrack();
    // Equal times are refused too, so times must strictly rise.
    falling.samples[10].timeUs = falling.samples[9].timeUs;
    EXPECT_TRUE(refused(encodeTrack(falling)));
}

TEST(MotionTrack, TheCacheServesOnlyTheSameFile) {
    // The nested per-process folder checks that writing succeeds into folders below the given one.
    const std::string folder = ::testing::TempDir() + "/motion-cache-" + std::to_string(getpid()) + "/a/b";
    const std::string source = ::testing::TempDir() + "/motion-source-" + std::to_string(getpid()) + ".mp4";
    writeBytes(source, std::string(3 << 20, 'v'));
    MotionTrack track = someTrack();
    // The identity is taken from the file itself, so the cache entry belongs to this source.
    ASSERT_TRUE(identityOf(source, track.source));
    std::string problem;
    ASSERT_TRUE(writeCachedTrack(folder, track, &problem)) << problem;
    MotionTrack cached;
    ASSERT_TRUE(readCachedTrack(folder, source, cached));
    EXPECT_EQ(cached.samples.size(), 50u);

    // A damaged entry is not trusted.
    const std::string entry = cacheFileOf(folder, track.source);
    std::string bytes = encodeTrack(track);
    // One flipped bit in the first sample makes the stored entry unreadable.
    bytes[kTrackHeaderBytes + 3] ^= 1;
    writeBytes(entry, bytes);
    EXPECT_FALSE(readCachedTrack(folder, source, cached));
    // Writing again replaces the damaged entry.
    ASSERT_TRUE(writeCachedTrack(folder, track));
    ASSERT_TRUE(readCachedTrack(folder, source, cached));

    // A changed file (same size, its start rewritten) is stale.
    writeBytes(source, std::string(3 << 20, 'w'));
    EXPECT_FALSE(readCachedTrack(folder, source, cached));
    // So is a missing one, or a folder.
    EXPECT_FALSE(readCachedTrack(folder, source + ".gone", cached));
    // A folder given as the source finds no entry.
    EXPECT_FALSE(readCachedTrack(folder, folder, cached));
    // Only the source is removed; the cache folder stays in the temporary directory.
    unlink(source.c_str());
}
