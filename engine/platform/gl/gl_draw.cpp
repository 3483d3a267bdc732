// gl_draw.cpp: the render targets and the rule shader of the GL device.
#include "platform/gl/gl_draw.h"

#include "platform/gl/gl_device.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

// Draws textured quads into an RGBA8 target, with the pixel arithmetic done in the fragment
// shader, which reads the old destination texel from the very texture it renders to.
// PlatformGlDrawQuads turns a rule into a shader mode and uniforms, then cuts the quads into
// batches that SendBatch separates with texture barriers. The program, vertex array and buffer are
// made on first need through PlatformGlCanDrawRules and kept in one static DrawState.
// PlatformGlReleaseDraw empties that state and has to run while the context still exists. The
// target functions work without the shader and leave DrawState alone.
constexpr int32_t QUADS_PER_BUFFER = 256;
constexpr int32_t FLOATS_PER_VERTEX = 4;  // x, y in pixels; u, v in texels

const char* const VERTEX_SOURCE = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texelIn;
uniform vec2 targetSize;
out vec2 texel;
void main() {
    texel = texelIn;
    // Row y of the target is picture row y: no flip.
    gl_Position = vec4(position / targetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The integer rules of the software family on 8-bit channels. mode 0: plain draw (alpha weighs
// only with the transparency rule), 1: alpha blend by param, 2: the half blend of param 128.
const char* const FRAGMENT_SOURCE = R"(#version 330 core
uniform sampler2D sourceTexture;
uniform sampler2D targetTexture;
uniform int mode;
uniform int param;
uniform ivec3 bright;
uniform int tint;
uniform int trans;
uniform int alphaSource;
in vec2 texel;
out vec4 colour;
ivec4 Bytes(vec4 v) { return ivec4(round(v * 255.0)); }
void main() {
    ivec4 s = Bytes(texelFetch(sourceTexture, ivec2(floor(texel)), 0));
    ivec4 d = Bytes(texelFetch(targetTexture, ivec2(gl_FragCoord.xy), 0));
    int alpha = 255;
    bool weighted = false;
    if (alphaSource != 0) {
        alpha = s.a;
        if (trans != 0) {
            if (alpha == 0) discard;
            weighted = alpha != 255;
        } else {
            weighted = mode != 0;
        }
    } else if (trans != 0 && s.a == 0) {
        discard;
    }
    ivec3 r;
    if (mode == 2) {
        r = (s.rgb >> 1) + (d.rgb >> 1);
    } else {
        ivec3 sc = tint != 0 ? bright * s.rgb / 255 : s.rgb;
        if (mode == 0) {
            r = weighted ? d.rgb + (((sc - d.rgb) * alpha) >> 8) : sc;
        } else if (weighted) {
            r = d.rgb + (((sc - d.rgb) * alpha * param) >> 16);
        } else {
            r = d.rgb + (((sc - d.rgb) * param) >> 8);
        }
    }
    colour = vec4(vec3(r) / 255.0, float(d.a) / 255.0);
}
)";

// The GL names here belong to one context; 0 means not made. A uniform location of -1 is ignored
// by glUniform calls, so a uniform the linker dropped does no harm.
struct DrawState {
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLint targetSize = -1, sourceTexture = -1, targetTexture = -1, mode = -1, param = -1,
          bright = -1, tint = -1, trans = -1, alphaSource = -1;
    int64_t batches = 0;
    // Stops a shader that did not build from being compiled again at every draw.
    // PlatformGlReleaseDraw clears it, so the next context gets a fresh try.
    bool failed = false;
};

DrawState& State() {
    static DrawState s;
    return s;
}

// Returns 0 on failure with the shader object already deleted, so the caller only has to clean up
// nonzero names.
GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Only the core and ARB forms count, because SendBatch calls glTextureBarrier; the NV extension
// gives its entry point another name.
bool HasTextureBarrier() {
    return epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_texture_barrier");
}

// Builds everything or nothing: s.program is set only after a successful link, so a nonzero
// program means the uniform locations are looked up and the buffers are made. Needs the context
// current.
bool EnsureProgram() {
    DrawState& s = State();
    if (s.program != 0) return true;
    if (s.failed) return false;
    const GLuint vs = Compile(GL_VERTEX_SHADER, VERTEX_SOURCE);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, FRAGMENT_SOURCE);
    GLint linked = 0;
    GLuint program = 0;
    if (vs != 0 && fs != 0) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // An attached shader is only marked for deletion here and goes away with the program, so both
    // can be released whether or not the link worked.
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    if (linked == 0) {
        if (program != 0) glDeleteProgram(program);
        s.failed = true;
        return false;
    }
    s.program = program;
    s.targetSize = glGetUniformLocation(program, "targetSize");
    s.sourceTexture = glGetUniformLocation(program, "sourceTexture");
    s.targetTexture = glGetUniformLocation(program, "targetTexture");
    s.mode = glGetUniformLocation(program, "mode");
    s.param = glGetUniformLocation(program, "param");
    s.bright = glGetUniformLocation(program, "bright");
    s.tint = glGetUniformLocation(program, "tint");
    s.trans = glGetUniformLocation(program, "trans");
    s.alphaSource = glGetUniformLocation(program, "alphaSource");

    glGenVertexArrays(1, &s.vertexArray);
    glGenBuffers(1, &s.vertexBuffer);
    glBindVertexArray(s.vertexArray);
    // The buffer must be bound before the glVertexAttribPointer calls, as each of them records the
    // current array buffer in the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
    // Reserves room for one full batch without filling it: 256 quads * 6 vertices * 4 floats * 4
    // bytes = 24576 bytes.
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(QUADS_PER_BUFFER) * 6 * FLOATS_PER_VERTEX * sizeof(float),
                 nullptr, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, FLOATS_PER_VERTEX * sizeof(float), nullptr);
    // The texel pair starts 8 bytes into each 16-byte vertex, after x and y.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, FLOATS_PER_VERTEX * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
    return true;
}

// Edges are half-open, hence the strict comparisons: x ranges [0, 10) and [10, 20) share no pixel
// and may stay in one batch.
bool Overlaps(const PlatformGlQuad& a, const PlatformGlQuad& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

void AppendQuad(std::vector<float>* v, const PlatformGlQuad& q) {
    const float x0 = static_cast<float>(q.x0), y0 = static_cast<float>(q.y0);
    const float x1 = static_cast<float>(q.x1), y1 = static_cast<float>(q.y1);
    const float u0 = static_cast<float>(q.u0), v0 = static_cast<float>(q.v0);
    const float u1 = static_cast<float>(q.u1), v1 = static_cast<float>(q.v1);
    // Two triangles sharing the diagonal from (x1, y0) to (x0, y1), 24 floats per quad. Pixels on
    // the diagonal are covered once, so no pixel of a quad is blended twice.
    const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                                 {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
    for (const auto& c : corners) v->insert(v->end(), c, c + 4);
}

// Expects the program, textures, vertex array and array buffer to be bound by PlatformGlDrawQuads,
// and at most QUADS_PER_BUFFER quads in vertices.
void SendBatch(const std::vector<float>& vertices) {
    if (vertices.empty()) return;
    // The batch reads texels the previous batch (or a clear, or an upload) wrote.
    glTextureBarrier();
    // Each batch overwrites the buffer from its start; GL keeps command order, so the draw before
    // it still uses its own vertices.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                    vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / FLOATS_PER_VERTEX));
    ++State().batches;
}

}  // namespace

// The target is zeroed before the other checks, so after a failure it holds no names and deleting
// it does nothing.
int PlatformGlCreateTarget(int32_t width, int32_t height, PlatformGlTarget* target) {
    if (target == nullptr) return -1;
    *target = {};
    if (!PlatformGlIsOpen() || width <= 0 || height <= 0) return -1;
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    // The default minifying filter wants mipmaps; with nearest filtering and a single level the
    // texture is complete and the shader can fetch from it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        return -1;
    }
    *target = {texture, framebuffer, width, height};
    return 0;
}

// Zeroing the struct afterwards makes a second delete harmless. Nonzero names need their context
// to be current.
void PlatformGlDeleteTarget(PlatformGlTarget* target) {
    if (target == nullptr) return;
    if (target->framebuffer != 0) glDeleteFramebuffers(1, &target->framebuffer);
    if (target->texture != 0) glDeleteTextures(1, &target->texture);
    *target = {};
}

void PlatformGlClearTarget(const PlatformGlTarget* target, uint32_t argb) {
    if (target == nullptr || target->framebuffer == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    // Dividing by 255 lets an 8-bit channel come back unchanged from the RGBA8 texture: 0x80
    // becomes 128/255 and is stored as 128.
    glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f,
                 static_cast<float>(argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

int PlatformGlWriteTarget(const PlatformGlTarget* target, const uint32_t* argb) {
    if (target == nullptr || target->texture == 0 || argb == nullptr) return -1;
    glBindTexture(GL_TEXTURE_2D, target->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row length 0 means rows of exactly the target's width. Unpack settings are context state
    // shared with the texture uploads, so they are set here rather than assumed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target->width, target->height, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, argb);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

// The buffer must hold width * height words. Rows need no flip, since row 0 of the framebuffer is
// already the picture's top row.
int PlatformGlReadTarget(const PlatformGlTarget* target, uint32_t* argb) {
    if (target == nullptr || target->framebuffer == 0 || argb == nullptr) return -1;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, target->width, target->height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

int PlatformGlDrawQuads(const PlatformGlTarget* target, uint32_t texture,
                        const PlatformGlRule& rule, const PlatformGlQuad* quads, int32_t count) {
    if (target == nullptr || target->framebuffer == 0 || (quads == nullptr && count > 0))
        return -1;
    const bool tint = (rule.bright & 0xFFFFFF) != 0xFFFFFF;
    int32_t mode;
    if (rule.blendMode == 0) {
        mode = 0;
    } else if (rule.blendMode == 1) {
        // This returns before the GL is checked, so a fully transparent blend succeeds even where
        // the rule shader cannot run.
        if (rule.blendParam <= 0) return 0;  // a transparent alpha blend draws nothing
        // From 255 up the plain draw is used, as the blend would fall short: source 255 over 0
        // gives 255 * 255 >> 8 = 254. The half blend halves each side first, so 255 over 255 gives
        // 127 + 127 = 254 where mode 1 gives 255. It ignores tint and source alpha, so it is
        // chosen only when neither is in use.
        mode = rule.blendParam >= 255                                     ? 0
               : rule.blendParam == 128 && !tint && rule.alphaSource == 0 ? 2
                                                                          : 1;
    } else {
        return -1;
    }
    // Checked before the count, so an empty draw still reports -1 when the rules cannot be drawn.
    // The first call to get this far builds the program.
    if (!PlatformGlCanDrawRules()) return -1;
    if (count <= 0) return 0;

    DrawState& s = State();
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glViewport(0, 0, target->width, target->height);
    // The shader already writes the finished colour, so blending must not change it again.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(s.program);
    glUniform2f(s.targetSize, static_cast<float>(target->width),
                static_cast<float>(target->height));
    glUniform1i(s.sourceTexture, 0);
    glUniform1i(s.targetTexture, 1);
    glUniform1i(s.mode, mode);
    glUniform1i(s.param, rule.blendParam);
    glUniform3i(s.bright, static_cast<GLint>((rule.bright >> 16) & 0xFF),
                static_cast<GLint>((rule.bright >> 8) & 0xFF), static_cast<GLint>(rule.bright & 0xFF));
    glUniform1i(s.tint, tint ? 1 : 0);
    glUniform1i(s.trans, rule.trans != 0 ? 1 : 0);
    glUniform1i(s.alphaSource, rule.alphaSource != 0 ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE1);
    // The target is attached for drawing and bound for reading at once. That is defined only while
    // no pixel is written and then read without a barrier between, which the batch split below
    // ensures.
    glBindTexture(GL_TEXTURE_2D, target->texture);
    // Unit 0 is made active again, because the upload and creation functions bind to whichever
    // unit is active.
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(s.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);

    std::vector<float> vertices;
    vertices.reserve(static_cast<size_t>(QUADS_PER_BUFFER) * 6 * FLOATS_PER_VERTEX);
    int32_t first = 0;  // first quad of the batch being filled
    for (int32_t i = 0; i < count; ++i) {
        bool split = i - first >= QUADS_PER_BUFFER;
        // An overlapping quad must read what the earlier one wrote, and barriers stand only
        // between batches. With x ranges [0, 10), [10, 20) and [5, 15) on the same rows, the first
        // two go out together and the third opens a new batch. Only quads since first are
        // compared, as older ones are already sent.
        for (int32_t j = first; j < i && !split; ++j) split = Overlaps(quads[i], quads[j]);
        if (split) {
            SendBatch(vertices);
            vertices.clear();
            first = i;
        }
        AppendQuad(&vertices, quads[i]);
    }
    SendBatch(vertices);

    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

// The order matters: EnsureProgram makes GL calls, so it is reached only with an open context, and
// a missing barrier does not mark the program as failed.
bool PlatformGlCanDrawRules() {
    return PlatformGlIsOpen() && HasTextureBarrier() && EnsureProgram();
}

int64_t PlatformGlDrawBatchCount() { return State().batches; }

// Resetting the whole state makes the next draw build everything anew in whatever context is then
// open. Only the batch count is carried over, as it runs for the whole program.
void PlatformGlReleaseDraw() {
    DrawState& s = State();
    if (s.vertexBuffer != 0) glDeleteBuffers(1, &s.vertexBuffer);
    if (s.vertexArray != 0) glDeleteVertexArrays(1, &s.vertexArray);
    if (s.program != 0) glDeleteProgram(s.program);
    const int64_t batches = s.batches;
    s = DrawState{};
    s.batches = batches;
}
