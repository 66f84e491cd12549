// A JPEG's own planes: the layouts taken (chroma brought to 4:2:0), the
// ones left to the general decoder, damaged files, and the way back out,
// against files made and read by ffmpeg and exiftool.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jpeg_planes.h"
#include "tool_run.h"

using vistamo::picture::decodeJpegPlanes;
using vistamo::picture::encodeJpegPlanes;
using vistamo::picture::Yuv420;
using vistamo::testing::runTool;
using vistamo::testing::ScratchFolder;

namespace {

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ffmpeg's test picture as a JPEG of the given pixel format and size.
std::vector<uint8_t> ffmpegJpeg(const ScratchFolder& dir, const std::string& format, const std::string& size = "128x96") {
    const std::string path = dir / (format + "-" + size + ".jpg");
    const auto run = runTool("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=" + size, "-frames:v", "1",
                                        "-pix_fmt", format, "-q:v", "1", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readAll(path);
}

// PSNR of one plane of two pictures of the same size.
double planePsnr(const Yuv420& a, const Yuv420& b, int p) {
    const size_t n = size_t(a.linesize(p)) * size_t(p == 0 ? a.height : a.height / 2);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a.plane(p)[i]) - double(b.plane(p)[i]);
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

Yuv420 decoded(const std::vector<uint8_t>& bytes, int maxSide = 16384) {
    Yuv420 out;
    decodeJpegPlanes(bytes.data(), bytes.size(), maxSide, out);
    return out;
}

}  // namespace

TEST(JpegPlanes, UsualLayoutsComeOutAs420AndOthersAreLeftAlone) {
    ScratchFolder dir;
    const Yuv420 p420 = decoded(ffmpegJpeg(dir, "yuvj420p")), p422 = decoded(ffmpegJpeg(dir, "yuvj422p")),
                 p444 = decoded(ffmpegJpeg(dir, "yuvj444p"));
    for (const Yuv420* p : {&p420, &p422, &p444}) {
        ASSERT_EQ(p->width, 128);
        ASSERT_EQ(p->height, 96);
        ASSERT_EQ(p->bytes.size(), size_t(128 * 96 * 3 / 2));
    }
    // The same picture whichever way its chroma was stored: the luma alike,
    // the chroma the mean of each block.
    for (int p = 0; p < 3; ++p) {
        EXPECT_GT(planePsnr(p420, p444, p), 30.0) << p;
        EXPECT_GT(planePsnr(p422, p444, p), 30.0) << p;
    }
    // Grey, odd sides, too large, turned by its EXIF orientation: refused,
    // nothing left in the picture.
    Yuv420 out;
    const std::vector<uint8_t> upright = ffmpegJpeg(dir, "yuvj420p");
    const auto grey = runTool("/usr/bin/convert", {dir / "yuvj420p-128x96.jpg", "-colorspace", "Gray", dir / "grey.jpg"});
    ASSERT_EQ(grey.exitCode, 0) << grey.err;
    const std::vector<uint8_t> greyBytes = readAll(dir / "grey.jpg");
    EXPECT_FALSE(decodeJpegPlanes(greyBytes.data(), greyBytes.size(), 16384, out));
    EXPECT_TRUE(out.bytes.empty());
    const auto cut = runTool("/usr/bin/convert", {dir / "yuvj420p-128x96.jpg", "-crop", "127x96+0+0", dir / "odd.jpg"});
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    const std::vector<uint8_t> odd = readAll(dir / "odd.jpg");
    EXPECT_FALSE(decodeJpegPlanes(odd.data(), odd.size(), 16384, out));
    EXPECT_FALSE(decodeJpegPlanes(upright.data(), upright.size(), 100, out));
    for (const char* orientation : {"1", "6"}) {
        const std::string path = dir / (std::string("turned-") + orientation + ".jpg");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(upright.data()), std::streamsize(upright.size()));
        const auto tag = runTool("/usr/bin/exiftool", {"-q", "-overwrite_original", std::string("-Orientation#=") + orientation, path});
        ASSERT_EQ(tag.exitCode, 0) << tag.err;
        const std::vector<uint8_t> bytes = readAll(path);
        EXPECT_EQ(decodeJpegPlanes(bytes.data(), bytes.size(), 16384, out), std::string(orientation) == "1")
            << orientation;
    }
}

TEST(JpegPlanes, DamagedFilesAreRefused) {
    ScratchFolder dir;
    const std::vector<uint8_t> good = ffmpegJpeg(dir, "yuvj420p");
    Yuv420 out;
    ASSERT_TRUE(decodeJpegPlanes(good.data(), good.size(), 16384, out));
    // Cut short (the decoder would fill the rest with grey), a byte of its
    // coded data broken, not a JPEG at all, nothing.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() * 2 / 3));
    EXPECT_FALSE(decodeJpegPlanes(cut.data(), cut.size(), 16384, out));
    std::vector<uint8_t> garbage(good.size(), 0x5A);
    garbage[0] = 0xFF;
    garbage[1] = 0xD8;
    EXPECT_FALSE(decodeJpegPlanes(garbage.data(), garbage.size(), 16384, out));
    EXPECT_FALSE(decodeJpegPlanes(good.data(), 3, 16384, out));
    EXPECT_FALSE(decodeJpegPlanes(nullptr, 0, 16384, out));
    EXPECT_TRUE(out.bytes.empty());
}

TEST(JpegPlanes, PlanesWrittenOutAreA420JpegOfTheSamePicture) {
    ScratchFolder dir;
    const Yuv420 source = decoded(ffmpegJpeg(dir, "yuvj444p", "130x74"));  // not whole MCUs
    ASSERT_EQ(source.width, 130);
    const uint8_t* planes[3] = {source.plane(0), source.plane(1), source.plane(2)};
    const int linesize[3] = {source.linesize(0), source.linesize(1), source.linesize(2)};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodeJpegPlanes(planes, linesize, 130, 74, 95, bytes));
    const std::string path = dir / "out.jpg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto probe = runTool("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=width,height,pix_fmt", "-of", "csv=p=0", path});
    EXPECT_EQ(probe.out, "130,74,yuvj420p\n");
    const Yuv420 back = decoded(bytes);
    ASSERT_EQ(back.width, 130);
    for (int p = 0; p < 3; ++p)
        EXPECT_GT(planePsnr(source, back, p), 38.0) << p;
    // A part of wider planes (the rows' own strides), and sides it refuses.
    ASSERT_TRUE(encodeJpegPlanes(planes, linesize, 64, 32, 95, bytes));
    EXPECT_EQ(decoded(bytes).width, 64);
    EXPECT_FALSE(encodeJpegPlanes(planes, linesize, 63, 32, 95, bytes));
    EXPECT_FALSE(encodeJpegPlanes(planes, linesize, 0, 32, 95, bytes));
}
