/*
 * Holds the GLSL sources of the three stitch modes and builds a linked program from a vertex and
 * fragment pair. Each source is put together from shared snippet macros behind the same version
 * macro. buildProgram compiles each stage through compile and logs every non-empty info log. It
 * returns 0 when compiling or linking fails, after deleting whatever it made, and callers treat 0
 * as "no program".
 */
#include "shaders.h"

#include <epoxy/gl.h>

#include <vector>

#include "engine_log.h"
#include "stitch_glsl.h"

namespace loomfold::shaders {

const char* const kPlainVertex = VST_GLSL_DESKTOP_110 VST_GLSL_PLAIN_VERTEX;

const char* const kStandardFragment = VST_GLSL_DESKTOP_110 VST_GLSL_YUV_TO_RGB("") R"(
uniform sampler2D u_Texture;
varying vec2 v_TexCoordinate;
void main() {
    gl_FragColor = vec4(yuvToRgb(v_TexCoordinate), 1.0);
}
)";

// forward shows the texture as it is but paints rows within 0.001 of the top or bottom edge black.
// Otherwise, isYuv420 below 0.5 samples u_Texture directly. The YUV path clamps negative RGB to
// zero before the 1/0.85 power, because pow of a negative base is undefined in GLSL.
const char* const kSphereFragment = VST_GLSL_DESKTOP_110 VST_GLSL_YUV_TO_RGB("") R"(
uniform sampler2D u_Texture;
uniform bool forward;
uniform float isYuv420;
varying vec2 v_TexCoordinate;
void main() {
    if (forward) {
        vec4 c = texture2D(u_Texture, v_TexCoordinate);
        gl_FragColor = (v_TexCoordinate.y > 0.001 && v_TexCoordinate.y < 0.999) ? c : vec4(0.0, 0.0, 0.0, 1.0);
    } else if (isYuv420 < 0.5) {
        gl_FragColor = texture2D(u_Texture, v_TexCoordinate);
    } else {
        vec3 rgb = max(yuvToRgb(v_TexCoordinate), vec3(0.0));
        gl_FragColor = vec4(pow(rgb, vec3(1.0 / 0.85)), 1.0);
    }
}
)";

// initialise looks up a_TexCoordinateA, a_TexCoordinateB and a_LensDirection in the program linked
// from this stage and kTwinsFragment. In that fragment, modetype 2 from render skips both the red
// branch (above 2.5) and the flat blend (below 1.5). devicetype is 0 after linking unless set, so
// the seam blend runs.
const char* const kTwinsVertex = VST_GLSL_DESKTOP_110 VST_GLSL_TWINS_VERTEX;

// Blends the lenses across two fixed seams at longitudes 90 and 270 of the
// recorded sphere (of the output too, unless the horizon is levelled); the
// band is half the mask angle wide at and below the equator and widens
// towards the top pole.
const char* const kTwinsFragment = VST_GLSL_DESKTOP_110 VST_GLSL_YUV_TO_RGB("") VST_GLSL_LENS_MATCH VST_GLSL_SEAM_HALF_BAND VST_GLSL_SEAM_BLEND
    VST_GLSL_CLIP_POSITION R"(
uniform vec3 lensGainA;
uniform vec3 lensGainB;
uniform sampler2D u_Texture;
uniform float v_maskdegree;
uniform float forward;
uniform float isYuv420;
uniform float devicetype;
uniform float modetype;
uniform float yaw0;
uniform float yaw1;
varying vec2 v_TexCoordinateA;
varying vec2 v_TexCoordinateB;
varying float v_pos_x;
varying float v_pos_y;
varying float v_pos_z;
varying vec3 v_lensDirection;
void main() {
    vec4 colA = matchLens(vec4(yuvToRgb(v_TexCoordinateA), 1.0), lensGainA);
    vec4 colB = matchLens(vec4(yuvToRgb(v_TexCoordinateB), 1.0), lensGainB);
    if (modetype > 2.5) {
        gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
        return;
    }
    if (modetype < 1.5) {
        float band = v_maskdegree / 180.0;
        if (yaw0 > yaw1) { vec4 t = colA; colA = colB; colB = t; }
        float a = clamp((v_pos_x + band) / (2.0 * max(band, 0.0001)), 0.0, 1.0);
        gl_FragColor = colA * (1.0 - a) + colB * a;
        return;
    }
    if (devicetype < -0.5) {
        gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);
        return;
    }
    vec2 recorded = clipPosition(v_lensDirection);
    float degree = recorded.x * 180.0 + 180.0;
    float m = seamHalfBand(v_maskdegree, (recorded.y + 1.0) * 90.0);
    if (yaw0 > yaw1) { vec4 t = colA; colA = colB; colB = t; }
    gl_FragColor = seamBlend(degree, 90.0, 270.0, m, colA, colB);
}
)";

namespace {

// Logs a shader's or program's info log under heading when it has one.
template <typename GetLength, typename GetLog>
void logInfo(GLuint object, GetLength getLength, GetLog getLog, const char* format) {
    // The reported length counts the terminating null, so 0 or 1 means the log is empty.
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return;
    // One byte more than reported and zero-filled, so the text ends in a null even if the driver
    // writes none.
    std::vector<char> log(size_t(length) + 1, '\0');
    getLog(object, length, nullptr, log.data());
    LF_LOG(kLogError, format, log.data());
}

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // The log is printed before the status check, so warnings from a shader that does compile are
    // shown too.
    logInfo(shader, glGetShaderiv, glGetShaderInfoLog, "compileShader:\n%s\n \n");
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // A failed shader is deleted and 0 returned; GL never hands out 0 as a shader name, so 0 can
    // mark failure.
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

unsigned buildProgram(const char* vertexSource, const char* fragmentSource) {
    // The program object exists from here on, so each failure path below deletes it as well.
    const GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    if (!vertex) {
        LF_LOG(kLogError, "Failed to compile vertex shader");
        glDeleteProgram(program);
        return 0;
    }
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fragment) {
        LF_LOG(kLogError, "Failed to compile fragment shader");
        glDeleteShader(vertex);
        glDeleteProgram(program);
        return 0;
    }
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    logInfo(program, glGetProgramiv, glGetProgramInfoLog, "linkProgram:\n%s");
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // Deleting attached shaders only flags them; GL frees them together with the program, so they
    // are not needed after the link.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!ok) {
        LF_LOG(kLogError, "Failed to link program: %u", program);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace loomfold::shaders
