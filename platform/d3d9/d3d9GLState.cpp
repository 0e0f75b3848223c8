// Sends GL state changes for drawing only when the requested value is unknown or differs from the
// one remembered, then counts the call and remembers the new value. Uniform values are remembered
// per program in a D3D9UniformBlock, everything else once in D3D9GLState. Forget drops what is
// remembered, part by part; dropping Program also advances a generation count, which Prepare
// compares with the program's own to clear stale uniforms. A program therefore goes through Adopt
// after linking and through Prepare before its Uniform calls. The macro has to precede both GL
// headers, as they declare the newer entry points only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/d3d9/d3d9GLState.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace {

// The capabilities the device switches, each a slot of the shadow.
int CapabilitySlot(unsigned cap)
{
    switch (cap) {
    case GL_DEPTH_TEST:
        return 0;
    case GL_BLEND:
        return 1;
    case GL_CULL_FACE:
        return 2;
    case GL_STENCIL_TEST:
        return 3;
    case GL_DITHER:
        return 4;
    case GL_POLYGON_OFFSET_FILL:
        return 5;
    case GL_SCISSOR_TEST:
        return 6;
    case GL_POLYGON_OFFSET_LINE:
        return 7;
    case GL_POLYGON_OFFSET_POINT:
        return 8;
    case GL_MULTISAMPLE:
        return 9;
    default:
        // No slot: Enable then passes the call to GL each time and remembers nothing.
        return -1;
    }
}

} // namespace

void D3D9GLState::Forget(unsigned parts)
{
    if (parts & Program) {
        programKnown = false;
        // The uniforms each program holds are no longer known either.
        ++generation;
    }
    if (parts & Capabilities)
        capability.fill(-1);
    if (parts & DepthStencil) {
        depthFuncKnown = stencilFuncKnown = stencilOpKnown = false;
    }
    if (parts & Blend)
        blendFuncKnown = blendEquationKnown = blendColorKnown = false;
    if (parts & Masks) {
        // -1 matches neither 0 or 1 for depth nor 0 to 15 for color, so the next call is sent
        // whatever it asks for.
        depthMask = -1;
        colorMask = -1;
        stencilMaskKnown = false;
    }
    if (parts & Rasterizer)
        cullFaceKnown = polygonModeKnown = shadeModelKnown = polygonOffsetKnown = false;
    if (parts & ViewportPart)
        viewportKnown = scissorKnown = depthRangeKnown = false;
    if (parts & Textures) {
        activeKnown = false;
        for (auto& u : units)
            u.known = false;
    }
    // The attribute pointers stay known, since GL stored the buffer with each pointer when it was
    // set and a later binding does not alter that.
    if (parts & Buffers)
        arrayBufferKnown = elementBufferKnown = false;
    if (parts & Attributes) {
        // The element buffer binding is part of the vertex array object in GL, so it goes with the
        // attributes. With enabledKnown false, the next Attribute starts from all slots off.
        arrayBufferKnown = elementBufferKnown = enabledKnown = false;
        for (auto& p : pointers)
            p.known = false;
    }
}

D3D9UniformBlock::D3D9UniformBlock()
{
    int size = 0;
    for (int id = 0; id < D3D9U_COUNT; ++id) {
        // Running sum of the sizes: uniforms of 16, 4 and 1 floats would get offsets 0, 16 and 20
        // in a pool of 21.
        offset[id] = size;
        size += D3D9UniformFloats(id);
    }
    pool.assign((size_t)size, 0.0f);
}

// Copies and compares of the common sizes have a constant length, so that the compiler
// does them in place: a draw that changes a matrix makes several.
template <typename F>
static auto BySize(int floats, F f)
{
    switch (floats) {
    case 16:
        return f(std::integral_constant<size_t, 16 * sizeof(float)>());
    case 9:
        return f(std::integral_constant<size_t, 9 * sizeof(float)>());
    case 4:
        return f(std::integral_constant<size_t, 4 * sizeof(float)>());
    case 1:
        return f(std::integral_constant<size_t, sizeof(float)>());
    default:
        return f((size_t)floats * sizeof(float));
    }
}

bool D3D9UniformBlock::Holds(int id, const float* values) const
{
    // The pool starts as zeros, so without this test a first value of zero would pass for one
    // already sent.
    if (!known[id])
        return false;
    const float* held = &pool[offset[id]];
    // Compares bits, not numbers: 0.0 and -0.0 differ, while a NaN with the same bits matches and
    // is not sent again.
    return BySize(D3D9UniformFloats(id), [&](auto bytes) { return memcmp(held, values, bytes) == 0; });
}

void D3D9UniformBlock::Set(int id, const float* values)
{
    // The caller must supply D3D9UniformFloats(id) floats; neither that nor the range of id is
    // checked.
    float* held = &pool[offset[id]];
    BySize(D3D9UniformFloats(id), [&](auto bytes) {
        memcpy(held, values, bytes);
        return 0;
    });
    known[id] = true;
}

void D3D9GLState::Adopt(D3D9GLProgram& p)
{
    p.active.clear();
    for (int id = 0; id < D3D9U_COUNT; ++id) {
        p.location[id] = glGetUniformLocation(p.name, D3D9UniformAt(id).name);
        if (p.location[id] >= 0)
            p.active.push_back(id);
    }
    // A freshly linked program has none of our values yet. Taking the current generation as well
    // keeps the next Prepare from clearing it needlessly.
    p.sent.Clear();
    p.generation = generation;
    p.seen.fill(0);
    // glUniform1i writes to the program in use, so this one has to be current before the samplers
    // are set; the location lookups do not need that.
    UseProgram(p.name);
    for (int stage = 0; stage < 8; ++stage) {
        std::string name = "uStage" + std::to_string(stage);
        GLint location = glGetUniformLocation(p.name, name.c_str());
        if (location >= 0)
            glUniform1i(location, stage);
    }
}

void D3D9GLState::Prepare(D3D9GLProgram& p)
{
    if (p.generation == generation)
        return;
    // Values, versions and shader constants are dropped together: a version left in place would
    // mark its group as seen although the values are gone.
    p.sent.Clear();
    p.seen.fill(0);
    p.shaders.Forget();
    p.generation = generation;
}

void D3D9GLState::UseProgram(unsigned name)
{
    if (programKnown && program == name)
        return;
    glUseProgram(name);
    ++calls;
    programKnown = true;
    program = name;
}

void D3D9GLState::Uniform(D3D9GLProgram& p, int id, const float* values)
{
    // -1 means that the linked program has no such uniform, so there is nothing to send or
    // remember.
    GLint location = p.location[id];
    if (location < 0)
        return;
    // Returns without making the program current, so a draw cannot rely on Uniform for that and
    // needs its own UseProgram.
    if (p.sent.Holds(id, values))
        return;
    p.sent.Set(id, values);
    // The glUniform calls below act on the program in use, so it is switched only once a value
    // really has to go out.
    UseProgram(p.name);
    const D3D9UniformInfo& u = D3D9UniformAt(id);
    switch (u.type) {
    case D3D9UT_FLOAT:
        glUniform1fv(location, u.count, values);
        break;
    case D3D9UT_VEC4:
        glUniform4fv(location, u.count, values);
        break;
    case D3D9UT_MAT3:
        glUniformMatrix3fv(location, u.count, GL_FALSE, values);
        break;
    case D3D9UT_MAT4:
        glUniformMatrix4fv(location, u.count, GL_FALSE, values);
        break;
    }
    ++calls;
}

void D3D9GLState::Enable(unsigned cap, bool on)
{
    int slot = CapabilitySlot(cap);
    // An unknown slot holds -1, which equals neither 0 nor 1, so the call goes through.
    if (slot >= 0 && capability[slot] == (on ? 1 : 0))
        return;
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
    ++calls;
    if (slot >= 0)
        capability[slot] = on ? 1 : 0;
}

void D3D9GLState::DepthFunc(unsigned func)
{
    if (depthFuncKnown && depthFunc == func)
        return;
    glDepthFunc(func);
    ++calls;
    depthFuncKnown = true;
    depthFunc = func;
}

void D3D9GLState::DepthMask(bool on)
{
    if (depthMask == (on ? 1 : 0))
        return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    ++calls;
    depthMask = on ? 1 : 0;
}

void D3D9GLState::ColorMask(unsigned mask)
{
    // Only the low four bits count, red, green, blue and alpha from bit 0 up: 0x1F and 0x0F are
    // the same mask.
    if (colorMask == (int)(mask & 15))
        return;
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    ++calls;
    colorMask = (int)(mask & 15);
}

void D3D9GLState::StencilFunc(unsigned func, int ref, unsigned mask)
{
    // ref is cast just to share one array with the others; equal values stay equal, and GL still
    // gets the signed one.
    std::array<unsigned, 3> v{func, (unsigned)ref, mask};
    if (stencilFuncKnown && stencilFunc == v)
        return;
    glStencilFunc(func, ref, mask);
    ++calls;
    stencilFuncKnown = true;
    stencilFunc = v;
}

void D3D9GLState::StencilOp(unsigned fail, unsigned zfail, unsigned pass)
{
    std::array<unsigned, 3> v{fail, zfail, pass};
    if (stencilOpKnown && stencilOp == v)
        return;
    glStencilOp(fail, zfail, pass);
    ++calls;
    stencilOpKnown = true;
    stencilOp = v;
}

void D3D9GLState::StencilMask(unsigned mask)
{
    if (stencilMaskKnown && stencilMask == mask)
        return;
    glStencilMask(mask);
    ++calls;
    stencilMaskKnown = true;
    stencilMask = mask;
}

void D3D9GLState::BlendFunc(unsigned src, unsigned dst, unsigned srcAlpha, unsigned dstAlpha)
{
    // All four factors form one key, so a change of the alpha pair alone resends the whole set.
    std::array<unsigned, 4> v{src, dst, srcAlpha, dstAlpha};
    if (blendFuncKnown && blendFunc == v)
        return;
    glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
    ++calls;
    blendFuncKnown = true;
    blendFunc = v;
}

void D3D9GLState::BlendEquation(unsigned color, unsigned alpha)
{
    std::array<unsigned, 2> v{color, alpha};
    if (blendEquationKnown && blendEquation == v)
        return;
    glBlendEquationSeparate(color, alpha);
    ++calls;
    blendEquationKnown = true;
    blendEquation = v;
}

void D3D9GLState::BlendColor(const float color[4])
{
    std::array<float, 4> v{color[0], color[1], color[2], color[3]};
    // Compared as numbers, unlike the uniforms: -0.0 equals 0.0, and a NaN never matches, so it is
    // sent every time.
    if (blendColorKnown && blendColor == v)
        return;
    glBlendColor(v[0], v[1], v[2], v[3]);
    ++calls;
    blendColorKnown = true;
    blendColor = v;
}

void D3D9GLState::CullFace(unsigned face)
{
    // Only selects the face; culling itself is switched through Enable with GL_CULL_FACE.
    if (cullFaceKnown && cullFace == face)
        return;
    glCullFace(face);
    ++calls;
    cullFaceKnown = true;
    cullFace = face;
}

void D3D9GLState::PolygonMode(unsigned mode)
{
    if (polygonModeKnown && polygonMode == mode)
        return;
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    ++calls;
    polygonModeKnown = true;
    polygonMode = mode;
}

void D3D9GLState::ShadeModel(unsigned mode)
{
    if (shadeModelKnown && shadeModel == mode)
        return;
    glShadeModel(mode);
    ++calls;
    shadeModelKnown = true;
    shadeModel = mode;
}

void D3D9GLState::PolygonOffset(float factor, float units_)
{
    std::array<float, 2> v{factor, units_};
    if (polygonOffsetKnown && polygonOffset == v)
        return;
    glPolygonOffset(factor, units_);
    ++calls;
    polygonOffsetKnown = true;
    polygonOffset = v;
}

void D3D9GLState::Viewport(int x, int y, int w, int h)
{
    std::array<int, 4> v{x, y, w, h};
    if (viewportKnown && viewport == v)
        return;
    glViewport(x, y, w, h);
    ++calls;
    viewportKnown = true;
    viewport = v;
}

void D3D9GLState::Scissor(int x, int y, int w, int h)
{
    std::array<int, 4> v{x, y, w, h};
    if (scissorKnown && scissor == v)
        return;
    glScissor(x, y, w, h);
    ++calls;
    scissorKnown = true;
    scissor = v;
}

void D3D9GLState::DepthRange(float nearZ, float farZ)
{
    std::array<float, 2> v{nearZ, farZ};
    if (depthRangeKnown && depthRange == v)
        return;
    glDepthRange(nearZ, farZ);
    ++calls;
    depthRangeKnown = true;
    depthRange = v;
}

void D3D9GLState::ActiveTexture(unsigned unit)
{
    if (activeKnown && active == unit)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    ++calls;
    activeKnown = true;
    active = unit;
}

void D3D9GLState::BindTexture(unsigned unit, unsigned target, unsigned name)
{
    // unit indexes the array unchecked and must be below 16.
    Unit& u = units[unit];
    // A match leaves the active unit as it was, which may be another one. One target is remembered
    // per unit, so alternating two targets on a unit binds each time.
    if (u.known && u.target == target && u.name == name) {
        return;
    }
    ActiveTexture(unit);
    // Another target bound on the unit stays bound in GL but samples nothing here.
    glBindTexture(target, name);
    ++calls;
    u.known = true;
    u.target = target;
    u.name = name;
}

void D3D9GLState::BindArrayBuffer(unsigned buffer)
{
    if (arrayBufferKnown && arrayBuffer == buffer)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    ++calls;
    arrayBufferKnown = true;
    arrayBuffer = buffer;
}

void D3D9GLState::BindElementBuffer(unsigned buffer)
{
    if (elementBufferKnown && elementBuffer == buffer)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    ++calls;
    elementBufferKnown = true;
    elementBuffer = buffer;
}

void D3D9GLState::Attribute(unsigned location, unsigned buffer, int size, unsigned type, bool normalized, int stride,
                            const void* pointer)
{
    if (!enabledKnown) {
        // Unknown: switch every slot off first, so that the mask below is the truth.
        for (unsigned i = 0; i < 16; ++i)
            glDisableVertexAttribArray(i);
        calls += 16;
        enabled = 0;
        enabledKnown = true;
    }
    // One bit per slot: location 3 is bit 8. location must be below 16, the size of pointers and
    // the range of the loops that switch slots off.
    if (!(enabled & (1u << location))) {
        glEnableVertexAttribArray(location);
        ++calls;
        enabled |= 1u << location;
    }
    Pointer& p = pointers[location];
    if (p.known && p.buffer == buffer && p.size == size && p.type == type && p.normalized == normalized &&
        p.stride == stride && p.pointer == pointer)
        return;
    // glVertexAttribPointer takes its buffer from the GL_ARRAY_BUFFER binding, so the bind must
    // come first.
    BindArrayBuffer(buffer);
    glVertexAttribPointer(location, size, type, normalized ? GL_TRUE : GL_FALSE, stride, pointer);
    ++calls;
    p = Pointer{true, buffer, size, type, normalized, stride, pointer};
}

void D3D9GLState::KeepAttributes(uint32_t mask)
{
    if (!enabledKnown) {
        for (unsigned i = 0; i < 16; ++i)
            if (!(mask & (1u << i)))
                glDisableVertexAttribArray(i);
        calls += 16;
        // Only with an empty mask is the result known, all off. The kept slots may be on or off in
        // GL, so otherwise the state stays unknown.
        if (mask == 0) {
            enabledKnown = true;
            enabled = 0;
        }
        return;
    }
    // Enabled 1011 with mask 0011 leaves 1000: the loop shifts to slot 3, disables it and ends, as
    // no bits remain.
    uint32_t off = enabled & ~mask;
    for (unsigned i = 0; off; ++i, off >>= 1) {
        if (off & 1) {
            glDisableVertexAttribArray(i);
            ++calls;
        }
    }
    // Slots in the mask that were off stay off; only Attribute switches one on.
    enabled &= mask;
}
