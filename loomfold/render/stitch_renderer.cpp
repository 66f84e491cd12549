/*
 * Draws one decoded 4:2:0 frame into an offscreen RGBA8 renderbuffer with the program of the
 * configured mode, then reads the result back. Calls go configure, initialise, then upload, render
 * and readPixels for each frame, and finally release, all with the same GL context current. The
 * first upload fixes the geometry from that frame's size and luma stride; in Sphere mode it may
 * also ask the host, through request_, to find the lens circle. render creates the framebuffer on
 * first use and feeds the strip arrays, lens gains and the frame's colour rule to the shader.
 */
#include "stitch_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "calibration_check.h"
#include "engine_log.h"
#include "shaders.h"
#include "stitch_geometry.h"

namespace loomfold {
namespace {

// Identity MVP: the strip positions are already in clip space, so they pass through unchanged.
const GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// int() truncates toward zero before the clamp: 12.9 gives 12, -4.2 gives 0, and 300.7 gives 255.
uint8_t clampByte(float v) { return uint8_t(std::clamp(int(v), 0, 255)); }

}  // namespace

StitchRenderer::~StitchRenderer() = default;

void StitchRenderer::configure(int viewWidth, int viewHeight, int mode) {
    viewW_ = viewWidth;
    viewH_ = viewHeight;
    mode_ = mode;
}

// createFramebuffer rejects view sizes above this limit.
int StitchRenderer::maxRenderbufferSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &size);
    return size;
}

int StitchRenderer::maxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

unsigned StitchRenderer::checkGlError() {
    // glGetError returns and clears one error flag; any other pending flags remain for later
    // calls.
    const GLenum error = glGetError();
    switch (error) {
    case GL_NO_ERROR: break;
    case GL_INVALID_ENUM: LF_LOG(kLogError, "GL Error: Enum argument is out of range \r\n"); break;
    case GL_INVALID_VALUE: LF_LOG(kLogError, "GL Error: Numeric value is out of range \r\n"); break;
    case GL_INVALID_OPERATION: LF_LOG(kLogError, "GL Error: Operation illegal in current state \r\n"); break;
    case GL_OUT_OF_MEMORY: LF_LOG(kLogError, "GL Error: Not enough memory to execute command \r\n"); break;
    default: LF_LOG(kLogError, "Unknown GL Error %d \r\n", int(error)); break;
    }
    return error;
}

bool StitchRenderer::initialise() {
    if (mode_ == kModeTwins) {
        program_ = shaders::buildProgram(shaders::kTwinsVertex, shaders::kTwinsFragment);
        if (program_) {
            aTexA_ = glGetAttribLocation(program_, "a_TexCoordinateA");
            aTexB_ = glGetAttribLocation(program_, "a_TexCoordinateB");
            aDirection_ = glGetAttribLocation(program_, "a_LensDirection");
            uMask_ = glGetUniformLocation(program_, "v_maskdegree");
            uModeType_ = glGetUniformLocation(program_, "modetype");
            uYaw0_ = glGetUniformLocation(program_, "yaw0");
            uYaw1_ = glGetUniformLocation(program_, "yaw1");
            uGainA_ = glGetUniformLocation(program_, "lensGainA");
            uGainB_ = glGetUniformLocation(program_, "lensGainB");
            LF_LOG(kLogInfo, "twin_initShader mProgramHandle %u", program_);
        }
    } else if (mode_ == kModeStandard) {
        program_ = shaders::buildProgram(shaders::kPlainVertex, shaders::kStandardFragment);
        if (program_)
            aTexA_ = glGetAttribLocation(program_, "a_TexCoordinate");
    } else if (mode_ == kModeSphere) {
        program_ = shaders::buildProgram(shaders::kPlainVertex, shaders::kSphereFragment);
        if (program_)
            aTexA_ = glGetAttribLocation(program_, "a_TexCoordinate");
    } else {
        return false;  // no such mode: nothing is built, nothing drawn
    }
    if (!program_)
        return false;
    // A location for a name the program does not use comes back as -1, and GL ignores uniform
    // writes to -1, so one lookup list serves all three programs.
    uMvp_ = glGetUniformLocation(program_, "u_MVPMatrix");
    aPosition_ = glGetAttribLocation(program_, "a_Position");
    uSampler_[0] = glGetUniformLocation(program_, "SamplerY");
    uSampler_[1] = glGetUniformLocation(program_, "SamplerU");
    uSampler_[2] = glGetUniformLocation(program_, "SamplerV");
    uMatrix_ = glGetUniformLocation(program_, "colorConversionMatrix");
    uOffset_ = glGetUniformLocation(program_, "yuvOffset");
    uTexture_ = glGetUniformLocation(program_, "u_Texture");
    uIsYuv_ = glGetUniformLocation(program_, "isYuv420");
    // Standard mode draws a four-vertex quad instead of the strip, so it needs no grid positions.
    if (mode_ != kModeStandard)
        positions_ = gridPositions();
    checkGlError();
    return true;
}

TwinsRemap::Setup StitchRenderer::remapSetup(int width, int height, const stitch_frame& frame,
                                             const vistamo::colour::ColourRule& outputColour) const {
    TwinsRemap::Setup setup;
    setup.width = width;
    setup.height = height;
    setup.frameWidth = frame.width;
    setup.frameHeight = frame.height;
    // The setup keeps pointers to coordsA_ and coordsB_, so it is only valid while this renderer
    // lives and until those arrays are rebuilt.
    setup.coordsA = &coordsA_;
    setup.coordsB = &coordsB_;
    setup.yaw0 = yaw0_;
    setup.yaw1 = yaw1_;
    setup.maskDegree = maskDegree();
    setup.level = level_;
    setup.outputColour = outputColour;
    return setup;
}

bool StitchRenderer::prepareFirstFrame(const stitch_frame& frame) {
    // The geometry is built once, from this frame's size and luma stride; because firstFrameDone_
    // is then set, later frames reuse it unchanged.
    lumaStride_ = frame.linesize[0];
    frameHeight_ = frame.height;
    lens_.frameWidth = frame.width;
    lens_.frameHeight = frame.height;
    LF_LOG(kLogInfo, "render text w %d,h %d", frame.width, frame.height);
    if (mode_ == kModeTwins) {
        coordsA_ = twinsTexCoords(lens_, 0, lumaStride_, level_);
        coordsB_ = twinsTexCoords(lens_, 1, lumaStride_, level_);
        directions_ = recordedDirections(level_);
        // With a level set, the unlevelled coordinates are kept as well; without one they would be
        // equal to coordsA_ and coordsB_.
        if (!level_.isIdentity()) {
            recordedA_ = twinsTexCoords(lens_, 0, lumaStride_);
            recordedB_ = twinsTexCoords(lens_, 1, lumaStride_);
        }
        yaw0_ = seamAngle(lens_.lenses[0].yaw);
        yaw1_ = seamAngle(lens_.lenses[1].yaw);
    } else if (mode_ == kModeSphere) {
        // A radius of 10 or less counts as no circle, and the search runs only then and only when
        // a host callback is set.
        if (lens_.lenses[0].radius <= 10 && request_) {
            // The host finds the circle on the picture as packed B, G, R,
            // converted by the frame's colour rule.
            const int stride = frame.linesize[0], chromaStride = frame.linesize[1];
            const vistamo::colour::YuvToRgb toRgb = vistamo::colour::yuvToRgb(frame.colour);
            const float* m = toRgb.m;
            const float oy = toRgb.offset[0] * 255, oc = toRgb.offset[1] * 255;
            std::vector<uint8_t> bgr(size_t(stride) * size_t(frame.height) * 3);
            for (int row = 0; row < frame.height; ++row) {
                // Columns run to the stride, so padding bytes are converted too and the host sees
                // a picture that is stride pixels wide. Chroma is read once per 2×2 luma block.
                for (int col = 0; col < stride; ++col) {
                    const float y = frame.data[0][size_t(row) * size_t(stride) + size_t(col)] - oy;
                    const size_t c = size_t(row / 2) * size_t(chromaStride) + size_t(col / 2);
                    const float u = frame.data[1][c] - oc, v = frame.data[2][c] - oc;
                    uint8_t* p = &bgr[(size_t(row) * size_t(stride) + size_t(col)) * 3];
                    // Rows 0, 1 and 2 of m give R, G and B, which are stored in B, G, R order. The
                    // offsets are scaled by 255 because the samples run from 0 to 255.
                    p[0] = clampByte(m[6] * y + m[7] * u + m[8] * v);
                    p[1] = clampByte(m[3] * y + m[4] * u + m[5] * v);
                    p[2] = clampByte(m[0] * y + m[1] * u + m[2] * v);
                }
            }
            const std::string text = request_(bgr.data(), stride, frame.height, 3);
            problem_ = vistamo::lens::calibrationProblem(text);
            // A text that passes the check can still fail the single-lens reading, which then
            // leaves lens_ as it was.
            if (problem_.empty() && !parseSingleLensCalibration(text, lens_))
                problem_ = "the circle search gave no single-lens calibration";
            // Returning false leaves firstFrameDone_ unset, so the next upload runs the search
            // again.
            if (!problem_.empty())
                return false;
        }
        coordsA_ = sphereTexCoords(lens_, level_);
    }
    firstFrameDone_ = true;
    return true;
}

bool StitchRenderer::upload(const stitch_frame& frame) {
    if (!firstFrameDone_ && !prepareFirstFrame(frame))
        return false;
    colour_ = frame.colour;
    // Plane rows are linesize bytes of any length, so the default 4-byte row alignment would
    // misread them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Texture names are made only once; glTexImage2D reallocates each plane's storage on every
    // upload.
    if (!textures_[0]) {
        glGenTextures(3, textures_);
        LF_LOG(kLogInfo, "texture id %u,%u,%u error %d \r\n", textures_[0], textures_[1], textures_[2],
               int(glGetError()));
    }
    for (int plane = 0; plane < 3; ++plane) {
        glBindTexture(GL_TEXTURE_2D, textures_[plane]);
        // Each texture is linesize wide with its padding included, which is why the texture
        // coordinates are built from the luma stride. Chroma planes are half height, rounded down
        // when the height is odd.
        const int height = plane == 0 ? frame.height : frame.height / 2;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, frame.linesize[plane], height, 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, frame.data[plane]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    checkGlError();
    return true;
}

bool StitchRenderer::createFramebuffer() {
    // The framebuffer object exists before the size check; render calls this only while
    // framebuffer_ is 0, so its result holds for every later frame.
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    const int maxSize = maxRenderbufferSize();
    LF_LOG(kLogError, "createDataFBO renderer.view_w %d view_h %d maxsize %d", viewW_, viewH_, maxSize);
    if (viewW_ > maxSize || viewH_ > maxSize || viewW_ <= 0 || viewH_ <= 0) {
        LF_LOG(kLogError, "[ERROR] Framebuffer size %dx%d is outside 1..%d.", viewW_, viewH_, maxSize);
        return false;
    }
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, viewW_, viewH_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE: break;
    case 0x8CA6: LF_LOG(kLogError, "[ERROR] Framebuffer incomplete: Color attached images have different internal formats."); break;
    case 0x8CA7: LF_LOG(kLogError, "[ERROR] Framebuffer incomplete: Draw buffer."); break;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        LF_LOG(kLogError, "[ERROR] Framebuffer incomplete: Attachment is NOT complete.   ");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        LF_LOG(kLogError, "[ERROR] Framebuffer incomplete: No image is attached to FBO.");
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED: LF_LOG(kLogError, "[ERROR] Unsupported by FBO implementation."); break;
    default: LF_LOG(kLogError, "[ERROR] Unknow error."); break;
    }
    LF_LOG(kLogInfo, "Incomplete filter FBO: %d", int(status));
    return status == GL_FRAMEBUFFER_COMPLETE;
}

bool StitchRenderer::render() {
    // Before the first upload there is nothing to draw, and this counts as success.
    if (!textures_[0])
        return true;  // nothing uploaded yet
    if (!framebuffer_)
        framebufferComplete_ = createFramebuffer();
    if (!framebufferComplete_)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glUseProgram(program_);
    glViewport(0, 0, viewW_, viewH_);
    // With no program, the framebuffer has still been cleared to black above.
    if (!program_) {
        checkGlError();
        return true;  // a program that failed to build draws nothing
    }
    glUniformMatrix4fv(uMvp_, 1, GL_FALSE, kIdentity);
    for (int plane = 0; plane < 3; ++plane) {
        glActiveTexture(GL_TEXTURE0 + plane);
        glBindTexture(GL_TEXTURE_2D, textures_[plane]);
        glUniform1i(uSampler_[plane], plane);
    }
    // The frame's own colour rule, as the view converts it.
    const vistamo::colour::YuvToRgb toRgb = vistamo::colour::yuvToRgb(colour_);
    GLfloat matrix[9];
    // glUniformMatrix3fv with transpose GL_FALSE expects column-major data, while m is laid out by
    // rows, so it is reordered first.
    vistamo::colour::columnMajor(toRgb.m, matrix);
    glUniformMatrix3fv(uMatrix_, 1, GL_FALSE, matrix);
    glUniform3fv(uOffset_, 1, toRgb.offset);
    glUniform1i(uTexture_, 0);

    static const GLfloat kQuad[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
    // The quad's corners run top-left, top-right, bottom-left, bottom-right for the strip; texture
    // v = 0 sits at clip y = 1, so the first texture row appears at the top.
    static const GLfloat kQuadCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const bool quad = mode_ == kModeStandard;
    // Twins uses the reframed positions only when viewPositions_ holds four floats for every strip
    // vertex; any other size falls back to the 2D grid.
    const bool reframed = mode_ == kModeTwins && viewPositions_.size() == size_t(kGridVertices) * 4;
    glEnableVertexAttribArray(GLuint(aPosition_));
    if (reframed)
        glVertexAttribPointer(GLuint(aPosition_), 4, GL_FLOAT, GL_FALSE, 0, viewPositions_.data());
    else
        glVertexAttribPointer(GLuint(aPosition_), 2, GL_FLOAT, GL_FALSE, 0, quad ? kQuad : positions_.data());
    glEnableVertexAttribArray(GLuint(aTexA_));
    glVertexAttribPointer(GLuint(aTexA_), 2, GL_FLOAT, GL_FALSE, 0, quad ? kQuadCoords : coordsA_.data());
    if (mode_ == kModeTwins) {
        glUniform1f(uIsYuv_, 1.0f);
        glUniform1f(uYaw0_, yaw0_);
        glUniform1f(uYaw1_, yaw1_);
        glUniform3fv(uGainA_, 1, gains_.a.data());
        glUniform3fv(uGainB_, 1, gains_.b.data());
        // Example: fov2 = 200 gives a mask of 20 degrees. A NaN fov2 skips the write and leaves
        // the uniform at its last value, which is 0 after linking.
        if (!std::isnan(lens_.fov2))
            glUniform1f(uMask_, lens_.fov2 - 180);
        // The value 2 selects the seam-blend branch of kTwinsFragment.
        glUniform1f(uModeType_, 2.0f);
        glEnableVertexAttribArray(GLuint(aTexB_));
        glVertexAttribPointer(GLuint(aTexB_), 2, GL_FLOAT, GL_FALSE, 0, coordsB_.data());
        glEnableVertexAttribArray(GLuint(aDirection_));
        glVertexAttribPointer(GLuint(aDirection_), 3, GL_FLOAT, GL_FALSE, 0, directions_.data());
    } else if (mode_ == kModeSphere) {
        // The value 1 selects the YUV branch of kSphereFragment.
        glUniform1f(uIsYuv_, 1.0f);
    }
    // 4 vertices for the Standard quad, 25760 for the strip.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, quad ? 4 : kGridVertices);
    glDisableVertexAttribArray(GLuint(aPosition_));
    glDisableVertexAttribArray(GLuint(aTexA_));
    if (mode_ == kModeTwins) {
        glDisableVertexAttribArray(GLuint(aTexB_));
        glDisableVertexAttribArray(GLuint(aDirection_));
    }
    rendered_ = true;  // the read-back waits for the drawing to finish
    checkGlError();
    return true;
}

bool StitchRenderer::readPixels(int width, int height, std::vector<uint8_t>& rgba) const {
    // Reads only after a draw and only up to the view size. GL reads from the lower-left corner,
    // so the bottom row comes first.
    if (!rendered_ || width <= 0 || height <= 0 || width > viewW_ || height > viewH_)
        return false;
    rgba.resize(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Rows are packed tightly at width × 4 bytes, matching the resize above; the result is false
    // if the read raised a GL error.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return checkGlError() == GL_NO_ERROR;
}

void StitchRenderer::release() {
    if (textures_[0])
        glDeleteTextures(3, textures_);
    if (renderbuffer_)
        glDeleteRenderbuffers(1, &renderbuffer_);
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    if (program_)
        glDeleteProgram(program_);
    // Zeroing the names lets a second release skip the deletes, and makes render return early as
    // it does before any upload.
    textures_[0] = textures_[1] = textures_[2] = 0;
    renderbuffer_ = framebuffer_ = program_ = 0;
}

}  // namespace loomfold
