// The keyframe file: what it reads, what it refuses (naming the line), and
// its own text read back.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>

#include "keyframe_file.h"

using namespace vistamo::reframe;

TEST(KeyframeFile, ReadsKeysCommentsAndBlankLines) {
    const std::string text =
        "\xEF\xBB\xBF# a tour of the room\n"
        "\n"
        "0 0 0 0 90\n"
        "  1.5\t-30.25 10 -5 60   # look left and up\r\n"
        "4 180 -90 180 150\n";
    std::vector<Keyframe> keys;
    std::string problem;
    ASSERT_TRUE(parseKeyframes(text, "tour.txt", keys, problem)) << problem;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].time, 1.5);
    EXPECT_EQ(keys[1].view.yaw, -30.25);
    EXPECT_EQ(keys[1].view.pitch, 10);
    EXPECT_EQ(keys[1].view.roll, -5);
    EXPECT_EQ(keys[1].view.fov, 60);
    EXPECT_EQ(keys[2].view.fov, 150);
}

TEST(KeyframeFile, RefusesABadLineByItsNumberAndKeepsTheKeys) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"0 0 0 0 90\n1 0 0 0\n", "k.txt line 2: a keyframe is five numbers"},
        {"0 0 0 0 90\n\n# x\n1 0 0 0 90 7\n", "k.txt line 4: a keyframe is five numbers"},
        {"0 0,5 0 0 90\n", "k.txt line 1: \"0,5\" is not a plain decimal number"},
        {"0 1e2 0 0 90\n", "k.txt line 1: \"1e2\" is not a plain decimal"},
        {"0 nan 0 0 90\n", "k.txt line 1: \"nan\""},
        {"-1 0 0 0 90\n", "k.txt line 1: the time"},
        {"0 0 91 0 90\n", "k.txt line 1: the pitch"},
        {"0 0 0 181 90\n", "k.txt line 1: the roll"},
        {"0 0 0 0 19.99\n", "k.txt line 1: the field of view lies between 20 and 150"},
        {"0 0 0 0 151\n", "k.txt line 1: the field of view"},
        {"0 400 0 0 90\n", "k.txt line 1: the yaw"},
        {"1 0 0 0 90\n1 0 0 0 90\n", "k.txt line 2: the keyframes' times must increase"},
        {"2 0 0 0 90\n1 0 0 0 90\n", "k.txt line 2: the keyframes' times must increase"},
        {"1 0 0 0 90\n1.0009 0 0 0 90\n", "k.txt line 2: the keyframes' times must increase"},
        {"0 0 0 0 90\n1 0 0\x00 0 90\n", "k.txt line 2: this is not a text line"},
        {"# nothing\n\n", "k.txt: the file holds no keyframes"},
        {"", "k.txt: the file holds no keyframes"},
    };
    for (const auto& c : cases) {
        // Texts with a NUL keep it: the size comes from the literal.
        const std::string text(c.text, c.text + std::char_traits<char>::length(c.text) +
                                              (std::string(c.problem).find("text line") != std::string::npos ? 11 : 0));
        // Each case starts with a single key at time 7, which must survive every refusal.
        std::vector<Keyframe> keys = {{7, {1, 2, 3, 40}}};
        std::string problem;
        // Streaming c.text prints only up to its first NUL.
        EXPECT_FALSE(parseKeyframes(text, "k.txt", keys, problem)) << c.text;
        // rfind(prefix, 0) == 0 tests that problem starts with the expected text.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].time, 7);
    }
}

// Formatting under a decimal-comma locale must still write points that parseKeyframes reads.
// Values with fractions such as 12.34 and 100.001 round-trip exactly, because the written digits
// read back as the same nearest double.
TEST(KeyframeFile, ItsOwnTextReadsBackInAnyLocale) {
    const std::vector<Keyframe> keys = {{0, {0, 0, 0, 90}}, {1.25, {-179.5, 12.34, -0.01, 20}},
                                        {100.001, {359, -90, 180, 150}}};
    // A locale that writes a decimal comma must change nothing.
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::string text = formatKeyframes(keys);
    std::vector<Keyframe> back;
    std::string problem;
    // Parsing happens before the locale is restored, so both steps run under it. The restore comes
    // before any ASSERT, because a failing ASSERT returns early.
    const bool read = parseKeyframes(text, "x", back, problem);
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(read) << problem << "\n" << text;
    ASSERT_EQ(back.size(), keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        EXPECT_EQ(back[k].time, keys[k].time);
        EXPECT_EQ(back[k].view.yaw, keys[k].view.yaw);
        EXPECT_EQ(back[k].view.pitch, keys[k].view.pitch);
        EXPECT_EQ(back[k].view.roll, keys[k].view.roll);
        EXPECT_EQ(back[k].view.fov, keys[k].view.fov);
    }
    // No comma may appear anywhere in the text, the header included.
    EXPECT_EQ(text.find(','), std::string::npos);
}

TEST(KeyframeFile, FilesAreRegularAndWrittenWhole) {
    const std::string path = testing::TempDir() + "keys.txt";
    std::string problem;
    // A round trip through a real file: written atomically, then read back.
    ASSERT_TRUE(writeKeyframeFile(path, {{0, {10, 0, 0, 90}}, {2, {20, 0, 0, 90}}}, problem)) << problem;
    std::vector<Keyframe> keys;
    ASSERT_TRUE(readKeyframeFile(path, keys, problem)) << problem;
    EXPECT_EQ(keys.size(), 2u);
    // A directory is not a regular file, so the read is refused and the problem names the path.
    EXPECT_FALSE(readKeyframeFile(testing::TempDir(), keys, problem));
    EXPECT_NE(problem.find(testing::TempDir()), std::string::npos);
    // A write into a missing folder must fail instead of creating it.
    EXPECT_FALSE(writeKeyframeFile(testing::TempDir() + "no-such-folder/k.txt", keys, problem));
    std::remove(path.c_str());
}
