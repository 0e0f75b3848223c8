// The device on OpenGL 2.1 (compatibility profile, fixed function) in an SDL window.
//
// Conventions kept here:
// - Everything is drawn into framebuffer objects whose rows are stored top row first, as
//   Direct3D addresses them; Present turns the picture upright as it scales it into the
//   window. Screen coordinates are then the same numbers in both APIs, reading back needs
//   no flip, and a render-target texture samples the right way up.
// - In those coordinates a triangle that Direct3D sees clockwise (y down) is counter-
//   clockwise to GL (y up), so GL's front faces are its counter-clockwise ones.
// - Direct3D puts pixel centres on integer coordinates, GL half a pixel further; both the
//   projection and the pre-transformed path shift by that half pixel.
// - Direct3D's row-vector matrices load unchanged as GL's column-major ones; the projection
//   is followed by a remap of depth 0..1 to -1..1 and the y flip.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/d3d9/d3d9DisplayModes.h"
#include "platform/d3d9/d3d9Local.h"
#include "platform/d3d9/d3d9Pixels.h"
#include "platform/window/hwnd.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

void ColorFloats(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

float AsFloat(DWORD bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

GLenum CompareFunction(DWORD d3d)
{
    if (d3d < D3DCMP_NEVER || d3d > D3DCMP_ALWAYS)
        return GL_ALWAYS;
    return GL_NEVER + (d3d - D3DCMP_NEVER);
}

GLenum BlendFactor(DWORD d3d)
{
    switch (d3d) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum BlendEquation(DWORD d3d)
{
    switch (d3d) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum StencilOp(DWORD d3d)
{
    switch (d3d) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

GLenum AddressMode(DWORD d3d)
{
    switch (d3d) {
    case D3DTADDRESS_MIRROR:
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

struct GLPixelFormat {
    GLint internal;
    GLenum format;
    GLenum type;
};

// How each texture format goes to GL; block-compressed ones are decoded to A8R8G8B8 first.
bool PixelFormatOf(D3DFORMAT format, GLPixelFormat& out)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_X8R8G8B8:
        out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_A8B8G8R8:
        out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_X8B8G8R8:
        out = {GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_R5G6B5:
        out = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case D3DFMT_A1R5G5B5:
        out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case D3DFMT_X1R5G5B5:
        out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case D3DFMT_A4R4G4B4:
        out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    case D3DFMT_X4R4G4B4:
        out = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    case D3DFMT_L8:
        out = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_A8:
        out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_A8L8:
        out = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
        return true;
    default:
        return false;
    }
}

// One texture-stage argument as a GL combiner source and operand.
void CombinerArgument(DWORD arg, bool alpha, GLenum& source, GLenum& operand)
{
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
        source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
    case D3DTA_CONSTANT:
        source = GL_CONSTANT;
        break;
    case D3DTA_DIFFUSE:
    case D3DTA_SPECULAR:
        source = GL_PRIMARY_COLOR;
        break;
    default:
        source = GL_PREVIOUS;
        break;
    }
    bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (alpha || (arg & D3DTA_ALPHAREPLICATE))
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// The colour (alpha false) or alpha half of one stage's combiner.
void SetCombiner(bool alpha, DWORD op, DWORD arg1, DWORD arg2, DWORD arg0)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum sources[3] = {alpha ? GLenum(GL_SRC0_ALPHA) : GLenum(GL_SRC0_RGB),
                               alpha ? GLenum(GL_SRC1_ALPHA) : GLenum(GL_SRC1_RGB),
                               alpha ? GLenum(GL_SRC2_ALPHA) : GLenum(GL_SRC2_RGB)};
    const GLenum operands[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                                alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                                alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
    auto argument = [&](int slot, DWORD arg) {
        GLenum source, operand;
        CombinerArgument(arg, alpha, source, operand);
        glTexEnvi(GL_TEXTURE_ENV, sources[slot], (GLint)source);
        glTexEnvi(GL_TEXTURE_ENV, operands[slot], (GLint)operand);
    };
    auto blendBy = [&](GLenum source) {
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
        argument(0, arg1);
        argument(1, arg2);
        glTexEnvi(GL_TEXTURE_ENV, sources[2], (GLint)source);
        glTexEnvi(GL_TEXTURE_ENV, operands[2], GL_SRC_ALPHA);
    };
    float scale = 1.0f;
    switch (op) {
    case D3DTOP_DISABLE:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        argument(0, D3DTA_CURRENT);
        break;
    case D3DTOP_SELECTARG1:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        argument(0, arg1);
        break;
    case D3DTOP_SELECTARG2:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        argument(0, arg2);
        break;
    case D3DTOP_MODULATE4X:
        scale = 4.0f;
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        argument(0, arg1);
        argument(1, arg2);
        break;
    case D3DTOP_MODULATE2X:
        scale = 2.0f;
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        argument(0, arg1);
        argument(1, arg2);
        break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD);
        argument(0, arg1);
        argument(1, arg2);
        break;
    case D3DTOP_ADDSIGNED2X:
        scale = 2.0f;
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD_SIGNED);
        argument(0, arg1);
        argument(1, arg2);
        break;
    case D3DTOP_ADDSIGNED:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD_SIGNED);
        argument(0, arg1);
        argument(1, arg2);
        break;
    case D3DTOP_SUBTRACT:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_SUBTRACT);
        argument(0, arg1);
        argument(1, arg2);
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
        blendBy(GL_PRIMARY_COLOR);
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
        blendBy(GL_TEXTURE);
        break;
    case D3DTOP_BLENDFACTORALPHA:
        blendBy(GL_CONSTANT);
        break;
    case D3DTOP_BLENDCURRENTALPHA:
        blendBy(GL_PREVIOUS);
        break;
    case D3DTOP_DOTPRODUCT3:
        if (alpha) {
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        } else {
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_DOT3_RGBA);
        }
        argument(0, arg1);
        argument(1, arg2);
        break;
    case D3DTOP_LERP: {
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
        argument(0, arg1);
        argument(1, arg2);
        GLenum source, operand;
        CombinerArgument(arg0, alpha, source, operand);
        glTexEnvi(GL_TEXTURE_ENV, sources[2], (GLint)source);
        glTexEnvi(GL_TEXTURE_ENV, operands[2], (GLint)operand);
        break;
    }
    default:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        argument(0, arg1);
        argument(1, arg2);
        break;
    }
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}

class D3D9GLDevice final : public D3D9Device {
public:
    D3D9GLDevice(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                 const D3DPRESENT_PARAMETERS& parameters)
        : D3D9Device(direct3d, adapter, type, focusWindow, flags, parameters, false),
          renderThread(std::this_thread::get_id())
    {
    }

protected:
    bool OnRenderThread() const override { return std::this_thread::get_id() == renderThread; }

    HRESULT BackendCreateSwapChain() override
    {
        if (!window || !window->sdl) {
            D3D9Fail("CreateDevice: the device needs a window");
            return D3DERR_INVALIDCALL;
        }
        if (!context) {
            sdlWindow = window->sdl;
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            context = SDL_GL_CreateContext(sdlWindow);
            if (!context) {
                D3D9Fail("CreateDevice: no OpenGL context: %s", SDL_GetError());
                return D3DERR_NOTAVAILABLE;
            }
            const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
            anisotropic = extensions && strstr(extensions, "GL_EXT_texture_filter_anisotropic");
            CreateWhiteTexture();
        }
        if (!MakeCurrent())
            return D3DERR_NOTAVAILABLE;
        if (!present.Windowed) {
            SDL_DisplayMode mode{};
            mode.w = (int)present.BackBufferWidth;
            mode.h = (int)present.BackBufferHeight;
            mode.refresh_rate = (int)present.FullScreen_RefreshRateInHz;
            SDL_SetWindowDisplayMode(sdlWindow, &mode);
            if (SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) != 0)
                D3D9Fail("full screen refused: %s", SDL_GetError());
            fullScreen = true;
        } else if (fullScreen) {
            SDL_SetWindowFullscreen(sdlWindow, 0);
            fullScreen = false;
        }
        SDL_GL_SetSwapInterval(present.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        // A reset sends every program and constant again.
        shaderPrograms.Invalidate();
        DeleteSwapChainObjects();
        GLsizei w = (GLsizei)present.BackBufferWidth, h = (GLsizei)present.BackBufferHeight;
        bool alpha = present.BackBufferFormat == D3DFMT_A8R8G8B8 || present.BackBufferFormat == D3DFMT_A1R5G5B5;
        // Front and back share one format: Present exchanges them rather than copying.
        backColor = MakeRenderbuffer(alpha ? GL_RGBA8 : GL_RGB8, w, h);
        frontColor = MakeRenderbuffer(alpha ? GL_RGBA8 : GL_RGB8, w, h);
        backBuffer->gpu.name = backColor;
        if (autoDepth) {
            backDepth = MakeRenderbuffer(GL_DEPTH24_STENCIL8, w, h);
            autoDepth->gpu.name = backDepth;
        }
        glGenFramebuffers(1, &drawFbo);
        glGenFramebuffers(1, &readFbo);
        glGenFramebuffers(1, &frontFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, frontFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frontColor);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        boundColor = boundDepth = nullptr;
        if (!BindTarget()) {
            D3D9Fail("CreateDevice: the %ux%u back buffer cannot be drawn into", present.BackBufferWidth,
                     present.BackBufferHeight);
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glFrontFace(GL_CCW);
        glEnable(GL_SCISSOR_TEST);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        return D3D_OK;
    }

    void BackendShutdown() override
    {
        if (!context)
            return;
        if (OnRenderThread() && MakeCurrent()) {
            shaderPrograms.DeleteAll();
            DeleteSwapChainObjects();
            if (whiteTexture)
                glDeleteTextures(1, &whiteTexture);
            SDL_GL_MakeCurrent(sdlWindow, nullptr);
        }
        if (fullScreen)
            SDL_SetWindowFullscreen(sdlWindow, 0);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }

    void BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) override
    {
        if (!MakeCurrent() || !BindTarget())
            return;
        float c[4];
        ColorFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClearDepth(z);
        glClearStencil((GLint)stencil);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFFu);
        renderStatesDirty = true;
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET)
            mask |= GL_COLOR_BUFFER_BIT;
        if (flags & D3DCLEAR_ZBUFFER)
            mask |= GL_DEPTH_BUFFER_BIT;
        if (flags & D3DCLEAR_STENCIL)
            mask |= GL_STENCIL_BUFFER_BIT;
        // Clear works on the viewport, and within it on the rectangles given.
        const D3DVIEWPORT9& vp = state.viewport;
        LONG vx1 = (LONG)vp.X, vy1 = (LONG)vp.Y, vx2 = (LONG)(vp.X + vp.Width), vy2 = (LONG)(vp.Y + vp.Height);
        auto clearArea = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
            x1 = std::max(x1, vx1);
            y1 = std::max(y1, vy1);
            x2 = std::min(x2, vx2);
            y2 = std::min(y2, vy2);
            if (x1 >= x2 || y1 >= y2)
                return;
            glScissor(x1, y1, x2 - x1, y2 - y1);
            glClear(mask);
        };
        if (count == 0) {
            clearArea(vx1, vy1, vx2, vy2);
        } else {
            for (DWORD i = 0; i < count; ++i)
                clearArea(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
        }
        viewportDirty = true;
    }

    void BackendDraw(const D3D9DrawCall& call) override
    {
        if (!MakeCurrent() || !BindTarget())
            return;
        D3D9VertexLayout layout;
        D3D9DecodeFVF(call.fvf, layout);
        ApplyRenderStates();
        ApplyStages();
        ApplyTransforms(call.fvf, layout);
        ApplyLighting(layout);
        SetArrays(call, layout);
        if (!shaderPrograms.Use(vertexShader ? &vertexShader->data : nullptr,
                                pixelShader ? &pixelShader->data : nullptr, vertexConstants, pixelConstants,
                                state.viewport.Width, state.viewport.Height))
            return;
        GLenum mode = PrimitiveMode(call.type);
        if (call.indexed) {
            GLenum type = call.indexFormat == D3DFMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
            uintptr_t where;
            if (call.indexBuffer) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, call.indexBuffer->data.gpu.name);
                where = call.indexOffset;
            } else {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                where = (uintptr_t)call.indexMemory;
            }
            glDrawElements(mode, (GLsizei)call.indexCount, type, (const void*)where);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        } else {
            glDrawArrays(mode, 0, (GLsizei)call.vertexCount);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    HRESULT BackendCreateShader(D3D9ShaderData& shader) override
    {
        std::string error;
        if (!D3D9TranslateShader(shader.code.data(), shader.code.size(), shader.pixel, shader.translated, error)) {
            D3D9Fail("%s: %s", shader.pixel ? "CreatePixelShader" : "CreateVertexShader", error.c_str());
            return D3DERR_INVALIDCALL;
        }
        // Compiled now where GL is at hand, so that GLSL the driver refuses fails the creation.
        if (OnRenderThread() && MakeCurrent() && !shaderPrograms.Compile(shader))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }

    HRESULT BackendPresent(const RECT* source, const RECT* dest) override
    {
        if (!MakeCurrent())
            return D3DERR_DRIVERINTERNALERROR;
        GLint w = (GLint)present.BackBufferWidth, h = (GLint)present.BackBufferHeight;
        // The front buffer keeps the presented picture for GetFrontBufferData. With the
        // discard and flip swap effects the back buffer's contents after Present are not
        // kept, so the two buffers change places instead of copying one into the other.
        glDisable(GL_SCISSOR_TEST);
        if (present.SwapEffect == D3DSWAPEFFECT_COPY) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor);
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frontFbo);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        } else {
            std::swap(backColor, frontColor);
            backBuffer->gpu.name = backColor;
            glBindFramebuffer(GL_FRAMEBUFFER, frontFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frontColor);
        }

        int windowW = 0, windowH = 0;
        SDL_GL_GetDrawableSize(sdlWindow, &windowW, &windowH);
        RECT from = source ? *source : RECT{0, 0, w, h};
        RECT to = dest ? *dest : RECT{0, 0, windowW, windowH};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, windowW, windowH);
        bool sameSize = (from.right - from.left) == (to.right - to.left) && (from.bottom - from.top) == (to.bottom - to.top);
        bool coversWindow = to.left <= 0 && to.top <= 0 && to.right >= windowW && to.bottom >= windowH;
        if (!coversWindow) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Rows are stored top first; the window's rows count from the bottom.
        glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, windowH - to.top, to.right,
                          windowH - to.bottom, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(sdlWindow);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glEnable(GL_SCISSOR_TEST);
        boundColor = boundDepth = nullptr;
        viewportDirty = true;
        GLenum error = glGetError();
        if (error != GL_NO_ERROR && !reportedGLError) {
            reportedGLError = true;
            D3D9Fail("OpenGL reported error 0x%x while drawing", error);
        }
        return D3D_OK;
    }

    void UploadTexture(D3D9Texture& texture) override
    {
        if (!MakeCurrent())
            return;
        stagesDirty = true;
        glActiveTexture(GL_TEXTURE0);
        if (!texture.gpu.name)
            glGenTextures(1, &texture.gpu.name);
        glBindTexture(GL_TEXTURE_2D, texture.gpu.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)texture.levels.size() - 1);
        texture.samplerApplied = false;
        if (texture.IsRenderTarget()) {
            GLPixelFormat pf{};
            PixelFormatOf(texture.format, pf);
            glTexImage2D(GL_TEXTURE_2D, 0, pf.internal, (GLsizei)texture.width, (GLsizei)texture.height, 0, pf.format,
                         pf.type, nullptr);
            return;
        }
        std::vector<D3DCOLOR> decoded;
        for (size_t i = 0; i < texture.levels.size(); ++i) {
            const D3D9Surface& level = *texture.levels[i];
            GLPixelFormat pf{};
            if (PixelFormatOf(texture.format, pf)) {
                glTexImage2D(GL_TEXTURE_2D, (GLint)i, pf.internal, (GLsizei)level.width, (GLsizei)level.height, 0,
                             pf.format, pf.type, level.bytes.data());
            } else if (D3D9DecodeLevel(texture.format, level.width, level.height, level.bytes.data(), level.pitch,
                                       decoded)) {
                glTexImage2D(GL_TEXTURE_2D, (GLint)i, GL_RGBA8, (GLsizei)level.width, (GLsizei)level.height, 0, GL_BGRA,
                             GL_UNSIGNED_BYTE, decoded.data());
            }
        }
    }

    void UploadVertexBuffer(D3D9VertexBuffer& buffer) override { UploadBuffer(buffer.data, GL_ARRAY_BUFFER); }
    void UploadIndexBuffer(D3D9IndexBuffer& buffer) override { UploadBuffer(buffer.data, GL_ELEMENT_ARRAY_BUFFER); }

    HRESULT BackendReadSurface(D3D9Surface& source, D3D9Surface& destination) override
    {
        if (!MakeCurrent())
            return D3DERR_DRIVERINTERNALERROR;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        if (source.kind == D3D9Surface::Kind::TextureLevel) {
            D3D9Texture& texture = *source.container;
            if (!texture.gpu.name)
                UploadTexture(texture);
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.gpu.name,
                                   (GLint)source.level);
        } else {
            EnsureRenderbuffer(source);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source.gpu.name);
        }
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        return ReadPixels(destination);
    }

    HRESULT BackendReadFrontBuffer(D3D9Surface& destination) override
    {
        if (!MakeCurrent())
            return D3DERR_DRIVERINTERNALERROR;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo);
        return ReadPixels(destination);
    }

private:
    bool MakeCurrent()
    {
        if (!context)
            return false;
        if (SDL_GL_GetCurrentContext() != context && SDL_GL_MakeCurrent(sdlWindow, context) != 0) {
            D3D9Fail("the OpenGL context cannot be made current: %s", SDL_GetError());
            return false;
        }
        DeleteRetiredObjects();
        return true;
    }

    void DeleteRetiredObjects()
    {
        std::vector<unsigned> textures, buffers, renderbuffers, shaders;
        {
            std::lock_guard<std::mutex> guard(Link()->mutex);
            shaders.swap(Link()->deadShaders);
            textures.swap(Link()->deadTextures);
            buffers.swap(Link()->deadBuffers);
            renderbuffers.swap(Link()->deadRenderbuffers);
        }
        shaderPrograms.Forget(shaders);
        if (!textures.empty())
            glDeleteTextures((GLsizei)textures.size(), textures.data());
        if (!buffers.empty())
            glDeleteBuffers((GLsizei)buffers.size(), buffers.data());
        if (!renderbuffers.empty()) {
            // A surface that goes while bound must not leave a stale attachment behind.
            boundColor = boundDepth = nullptr;
            glDeleteRenderbuffers((GLsizei)renderbuffers.size(), renderbuffers.data());
        }
    }

    GLuint MakeRenderbuffer(GLenum format, GLsizei w, GLsizei h)
    {
        GLuint name = 0;
        glGenRenderbuffers(1, &name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
        return name;
    }

    void EnsureRenderbuffer(D3D9Surface& surface)
    {
        if (surface.gpu.name)
            return;
        GLenum format = (surface.usage & D3DUSAGE_DEPTHSTENCIL) ? GL_DEPTH24_STENCIL8 : GL_RGBA8;
        surface.gpu.name = MakeRenderbuffer(format, (GLsizei)surface.width, (GLsizei)surface.height);
    }

    void DeleteSwapChainObjects()
    {
        GLuint fbos[3] = {drawFbo, readFbo, frontFbo};
        glDeleteFramebuffers(3, fbos);
        GLuint renderbuffers[3] = {backColor, backDepth, frontColor};
        glDeleteRenderbuffers(3, renderbuffers);
        drawFbo = readFbo = frontFbo = backColor = backDepth = frontColor = 0;
        boundColor = boundDepth = nullptr;
    }

    void CreateWhiteTexture()
    {
        const BYTE white[4] = {255, 255, 255, 255};
        glGenTextures(1, &whiteTexture);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }

    // Attaches the current render target and depth surface to the drawing framebuffer.
    bool BindTarget()
    {
        auto* color = static_cast<D3D9Surface*>(renderTarget);
        auto* depth = static_cast<D3D9Surface*>(depthStencil);
        if (color == boundColor && depth == boundDepth) {
            glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
            return targetComplete;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
        if (color->kind == D3D9Surface::Kind::TextureLevel) {
            D3D9Texture& texture = *color->container;
            if (!texture.gpu.name)
                UploadTexture(texture);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.gpu.name,
                                   (GLint)color->level);
        } else {
            EnsureRenderbuffer(*color);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color->gpu.name);
        }
        if (depth)
            EnsureRenderbuffer(*depth);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth ? depth->gpu.name : 0);
        targetComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!targetComplete)
            D3D9Fail("the render target cannot be drawn into (framebuffer incomplete)");
        boundColor = color;
        boundDepth = depth;
        targetWidth = color->width;
        targetHeight = color->height;
        hasDepth = depth != nullptr;
        renderStatesDirty = viewportDirty = true;
        return targetComplete;
    }

    void UploadBuffer(D3D9BufferData& data, GLenum target)
    {
        if (!MakeCurrent())
            return;
        if (!data.gpu.name)
            glGenBuffers(1, &data.gpu.name);
        glBindBuffer(target, data.gpu.name);
        glBufferData(target, (GLsizeiptr)data.bytes.size(), data.bytes.data(),
                     data.pool == D3DPOOL_DEFAULT ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        glBindBuffer(target, 0);
    }

    HRESULT ReadPixels(D3D9Surface& destination)
    {
        if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            D3D9Fail("the surface cannot be read back (framebuffer incomplete)");
            return D3DERR_DRIVERINTERNALERROR;
        }
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, (GLsizei)destination.width, (GLsizei)destination.height, GL_BGRA, GL_UNSIGNED_BYTE,
                     destination.bytes.data());
        if (destination.format == D3DFMT_X8R8G8B8)
            for (size_t i = 3; i < destination.bytes.size(); i += 4)
                destination.bytes[i] = 255;
        boundColor = boundDepth = nullptr;
        return D3D_OK;
    }

    void ApplyRenderStates()
    {
        if (!renderStatesDirty)
            return;
        renderStatesDirty = false;
        const auto& r = state.render;
        if (hasDepth && r[D3DRS_ZENABLE] != D3DZB_FALSE)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunction(r[D3DRS_ZFUNC]));
        glDepthMask(r[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        GLenum fill = r[D3DRS_FILLMODE] == D3DFILL_POINT ? GL_POINT
                      : r[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                               : GL_FILL;
        glPolygonMode(GL_FRONT_AND_BACK, fill);
        glShadeModel(r[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        if (r[D3DRS_ALPHATESTENABLE]) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(CompareFunction(r[D3DRS_ALPHAFUNC]), (r[D3DRS_ALPHAREF] & 255) / 255.0f);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
        if (r[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            if (r[D3DRS_SEPARATEALPHABLENDENABLE]) {
                glBlendFuncSeparate(BlendFactor(r[D3DRS_SRCBLEND]), BlendFactor(r[D3DRS_DESTBLEND]),
                                    BlendFactor(r[D3DRS_SRCBLENDALPHA]), BlendFactor(r[D3DRS_DESTBLENDALPHA]));
                glBlendEquationSeparate(BlendEquation(r[D3DRS_BLENDOP]), BlendEquation(r[D3DRS_BLENDOPALPHA]));
            } else {
                glBlendFunc(BlendFactor(r[D3DRS_SRCBLEND]), BlendFactor(r[D3DRS_DESTBLEND]));
                glBlendEquation(BlendEquation(r[D3DRS_BLENDOP]));
            }
            float factor[4];
            ColorFloats(r[D3DRS_BLENDFACTOR], factor);
            glBlendColor(factor[0], factor[1], factor[2], factor[3]);
        } else {
            glDisable(GL_BLEND);
        }
        switch (r[D3DRS_CULLMODE]) {
        case D3DCULL_NONE:
            glDisable(GL_CULL_FACE);
            break;
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        default:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        }
        if (r[D3DRS_DITHERENABLE])
            glEnable(GL_DITHER);
        else
            glDisable(GL_DITHER);
        DWORD colorWrite = r[D3DRS_COLORWRITEENABLE];
        glColorMask((colorWrite & 1) != 0, (colorWrite & 2) != 0, (colorWrite & 4) != 0, (colorWrite & 8) != 0);
        if (r[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(CompareFunction(r[D3DRS_STENCILFUNC]), (GLint)r[D3DRS_STENCILREF], r[D3DRS_STENCILMASK]);
            glStencilOp(StencilOp(r[D3DRS_STENCILFAIL]), StencilOp(r[D3DRS_STENCILZFAIL]),
                        StencilOp(r[D3DRS_STENCILPASS]));
            glStencilMask(r[D3DRS_STENCILWRITEMASK]);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
        DWORD fogMode = r[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? r[D3DRS_FOGTABLEMODE] : r[D3DRS_FOGVERTEXMODE];
        if (r[D3DRS_FOGENABLE] && fogMode != D3DFOG_NONE) {
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, fogMode == D3DFOG_EXP ? GL_EXP : fogMode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
            float color[4];
            ColorFloats(r[D3DRS_FOGCOLOR], color);
            glFogfv(GL_FOG_COLOR, color);
            glFogf(GL_FOG_START, AsFloat(r[D3DRS_FOGSTART]));
            glFogf(GL_FOG_END, AsFloat(r[D3DRS_FOGEND]));
            glFogf(GL_FOG_DENSITY, AsFloat(r[D3DRS_FOGDENSITY]));
        } else {
            glDisable(GL_FOG);
        }
        glPointSize(std::max(1.0f, AsFloat(r[D3DRS_POINTSIZE])));
        float bias = AsFloat(r[D3DRS_DEPTHBIAS]), slope = AsFloat(r[D3DRS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.0f || slope != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Direct3D's bias is in depth units of 0..1; GL's in steps of a 24-bit buffer.
            glPolygonOffset(slope, bias * 16777215.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        float ambient[4];
        ColorFloats(r[D3DRS_AMBIENT], ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, r[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
        if (r[D3DRS_NORMALIZENORMALS])
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
    }

    void ApplySampler(D3D9Texture& texture, const std::array<DWORD, D3D9_SAMPLERSTATE_COUNT>& s)
    {
        if (texture.samplerApplied && texture.appliedSampler == s)
            return;
        texture.samplerApplied = true;
        texture.appliedSampler = s;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)AddressMode(s[D3DSAMP_ADDRESSU]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)AddressMode(s[D3DSAMP_ADDRESSV]));
        float border[4];
        ColorFloats(s[D3DSAMP_BORDERCOLOR], border);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLint minFilter;
        // With a single level there is nothing to choose between: plain filtering spares
        // the rasteriser the level-of-detail work and samples the same texels.
        DWORD mipFilter = texture.levels.size() <= 1 ? (DWORD)D3DTEXF_NONE : s[D3DSAMP_MIPFILTER];
        switch (mipFilter) {
        case D3DTEXF_NONE:
            minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
            break;
        case D3DTEXF_POINT:
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            break;
        default:
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            break;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        GLint baseLevel = (GLint)std::min<size_t>(s[D3DSAMP_MAXMIPLEVEL], texture.levels.size() - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, baseLevel);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, AsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
        if (anisotropic) {
            float amount = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC ? (float)std::max<DWORD>(1, s[D3DSAMP_MAXANISOTROPY])
                                                                       : 1.0f;
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
        }
    }

    void ApplyStages()
    {
        if (!stagesDirty)
            return;
        stagesDirty = false;
        float factor[4];
        ColorFloats(state.render[D3DRS_TEXTUREFACTOR], factor);
        bool enabled = true;
        for (DWORD i = 0; i < D3D9_STAGE_COUNT; ++i) {
            const auto& s = state.stage[i];
            glActiveTexture(GL_TEXTURE0 + i);
            // The first disabled colour operation ends the cascade.
            if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE)
                enabled = false;
            if (!enabled) {
                glDisable(GL_TEXTURE_2D);
                continue;
            }
            glEnable(GL_TEXTURE_2D);
            auto* texture = static_cast<D3D9Texture*>(state.textures[i]);
            if (texture && texture->gpu.name) {
                glBindTexture(GL_TEXTURE_2D, texture->gpu.name);
                ApplySampler(*texture, state.sampler[i]);
            } else {
                // A stage without a texture reads white, so that modulating by it keeps the colour.
                glBindTexture(GL_TEXTURE_2D, whiteTexture);
            }
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            SetCombiner(false, s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2], s[D3DTSS_COLORARG0]);
            SetCombiner(true, s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1], s[D3DTSS_ALPHAARG2], s[D3DTSS_ALPHAARG0]);
        }
        // Texture coordinates depend on the stages too.
        transformsDirty = true;
    }

    void ApplyTexGen(DWORD stage)
    {
        DWORD generation = state.stage[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
        const GLenum coords[3] = {GL_S, GL_T, GL_R};
        const GLenum enables[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
        if (generation == D3DTSS_TCI_PASSTHRU) {
            for (GLenum e : enables)
                glDisable(e);
            glDisable(GL_TEXTURE_GEN_Q);
            return;
        }
        GLint mode = generation == D3DTSS_TCI_CAMERASPACENORMAL               ? GL_NORMAL_MAP
                     : generation == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR ? GL_REFLECTION_MAP
                     : generation == D3DTSS_TCI_SPHEREMAP                   ? GL_SPHERE_MAP
                                                                            : GL_EYE_LINEAR;
        for (int k = 0; k < 3; ++k) {
            glTexGeni(coords[k], GL_TEXTURE_GEN_MODE, mode);
            if (mode == GL_EYE_LINEAR) {
                float plane[4] = {0, 0, 0, 0};
                plane[k] = 1.0f;
                glTexGenfv(coords[k], GL_EYE_PLANE, plane);
            }
            glEnable(enables[k]);
        }
    }

    void ApplyTransforms(DWORD fvf, const D3D9VertexLayout& layout)
    {
        if (!transformsDirty && !viewportDirty && layout.transformed == lastTransformed && fvf == lastFvf)
            return;
        transformsDirty = viewportDirty = false;
        lastTransformed = layout.transformed;
        lastFvf = fvf;
        const D3DVIEWPORT9& vp = state.viewport;
        glScissor((GLint)vp.X, (GLint)vp.Y, (GLsizei)vp.Width, (GLsizei)vp.Height);
        glMatrixMode(GL_PROJECTION);
        if (layout.transformed) {
            // Screen coordinates of the render target; pixel centres half a pixel from GL's.
            glViewport(0, 0, (GLsizei)targetWidth, (GLsizei)targetHeight);
            glDepthRange(0.0, 1.0);
            glLoadIdentity();
            glOrtho(-0.5, targetWidth - 0.5, -0.5, targetHeight - 0.5, 0.0, -1.0);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
        } else {
            glViewport((GLint)vp.X, (GLint)vp.Y, (GLsizei)vp.Width, (GLsizei)vp.Height);
            glDepthRange(vp.MinZ, vp.MaxZ);
            // After the projection: x and y half a pixel on, y flipped, depth 0..1 to -1..1.
            D3DMATRIX remap{};
            remap._11 = 1.0f;
            remap._22 = -1.0f;
            remap._33 = 2.0f;
            remap._41 = 1.0f / (float)vp.Width;
            remap._42 = 1.0f / (float)vp.Height;
            remap._43 = -1.0f;
            remap._44 = 1.0f;
            D3DMATRIX projection = Multiply(state.transforms[D3DTS_PROJECTION], remap);
            glLoadMatrixf(&projection.m[0][0]);
            glMatrixMode(GL_MODELVIEW);
            D3DMATRIX modelView = Multiply(state.transforms[256], state.transforms[D3DTS_VIEW]);
            glLoadMatrixf(&modelView.m[0][0]);
        }
        for (DWORD i = 0; i < D3D9_STAGE_COUNT; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glMatrixMode(GL_TEXTURE);
            DWORD flags = state.stage[i][D3DTSS_TEXTURETRANSFORMFLAGS];
            DWORD count = flags & ~(DWORD)D3DTTFF_PROJECTED;
            if (count == D3DTTFF_DISABLE || count > D3DTTFF_COUNT4) {
                glLoadIdentity();
            } else {
                D3DMATRIX m = state.transforms[D3DTS_TEXTURE0 + i];
                // Two coordinates meet the matrix as (u, v, 1) on this platform, so their
                // translation sits in the third row; GL passes (s, t, 0, 1).
                int set = (int)(state.stage[i][D3DTSS_TEXCOORDINDEX] & 0xFFFFu);
                bool generated = (state.stage[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u) != 0;
                bool twoCoordinates = !generated && set < layout.texCount && layout.texFloats[set] == 2;
                if (twoCoordinates) {
                    for (int k = 0; k < 4; ++k) {
                        m.m[3][k] = m.m[2][k];
                        m.m[2][k] = 0.0f;
                    }
                }
                // GL divides by q: keep it 1, or make it the coordinate a projected
                // transform divides by.
                int divisor = (flags & D3DTTFF_PROJECTED) && count >= 2 ? (int)count - 1 : -1;
                for (int row = 0; row < 4; ++row)
                    m.m[row][3] = divisor >= 0 ? m.m[row][divisor] : (row == 3 ? 1.0f : 0.0f);
                glLoadMatrixf(&m.m[0][0]);
            }
            ApplyTexGen(i);
        }
        glMatrixMode(GL_MODELVIEW);
        lightsDirty = true;
    }

    void ApplyLighting(const D3D9VertexLayout& layout)
    {
        const auto& r = state.render;
        bool lit = r[D3DRS_LIGHTING] && !layout.transformed;
        if (!lit) {
            glDisable(GL_LIGHTING);
            glDisable(GL_COLOR_MATERIAL);
            return;
        }
        glEnable(GL_LIGHTING);
        bool vertexColor = r[D3DRS_COLORVERTEX] && layout.diffuse >= 0;
        bool diffuseFromVertex = vertexColor && r[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        bool ambientFromVertex = vertexColor && r[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        if (diffuseFromVertex || ambientFromVertex) {
            glColorMaterial(GL_FRONT_AND_BACK, diffuseFromVertex && ambientFromVertex ? GL_AMBIENT_AND_DIFFUSE
                                               : diffuseFromVertex                    ? GL_DIFFUSE
                                                                                      : GL_AMBIENT);
            glEnable(GL_COLOR_MATERIAL);
        } else {
            glDisable(GL_COLOR_MATERIAL);
        }
        if (!lightsDirty)
            return;
        lightsDirty = false;
        const D3DMATERIAL9& m = state.material;
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
        const float black[4] = {0, 0, 0, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, r[D3DRS_SPECULARENABLE] ? &m.Specular.r : black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(128.0f, std::max(0.0f, m.Power)));
        // Lights are given in world space: position them under the view matrix alone.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(&state.transforms[D3DTS_VIEW].m[0][0]);
        int unit = 0;
        for (const auto& entry : state.lights) {
            if (!entry.second.enabled || unit >= 8)
                continue;
            const D3DLIGHT9& l = entry.second.light;
            GLenum light = GL_LIGHT0 + unit++;
            glEnable(light);
            glLightfv(light, GL_AMBIENT, &l.Ambient.r);
            glLightfv(light, GL_DIFFUSE, &l.Diffuse.r);
            glLightfv(light, GL_SPECULAR, &l.Specular.r);
            if (l.Type == D3DLIGHT_DIRECTIONAL) {
                // GL points at the light; Direct3D gives the direction the light travels.
                float direction[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
                glLightfv(light, GL_POSITION, direction);
                glLightf(light, GL_SPOT_CUTOFF, 180.0f);
                glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
                glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
                glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
                continue;
            }
            float position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
            glLightfv(light, GL_POSITION, position);
            float constant = l.Attenuation0, linear = l.Attenuation1, quadratic = l.Attenuation2;
            if (constant == 0.0f && linear == 0.0f && quadratic == 0.0f)
                constant = 1.0f;
            glLightf(light, GL_CONSTANT_ATTENUATION, constant);
            glLightf(light, GL_LINEAR_ATTENUATION, linear);
            glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic);
            if (l.Type == D3DLIGHT_SPOT) {
                float direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
                glLightfv(light, GL_SPOT_DIRECTION, direction);
                float cutoff = std::min(90.0f, l.Phi * 0.5f * 57.29578f);
                glLightf(light, GL_SPOT_CUTOFF, cutoff);
                glLightf(light, GL_SPOT_EXPONENT, std::min(128.0f, std::max(0.0f, l.Falloff)));
            } else {
                glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            }
        }
        for (; unit < 8; ++unit)
            glDisable(GL_LIGHT0 + unit);
        glPopMatrix();
    }

    void SetArrays(const D3D9DrawCall& call, const D3D9VertexLayout& layout)
    {
        uintptr_t base;
        if (call.vertexBuffer) {
            glBindBuffer(GL_ARRAY_BUFFER, call.vertexBuffer->data.gpu.name);
            base = call.vertexOffset;
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            base = (uintptr_t)call.vertexMemory;
        }
        auto at = [&](int offset) { return (const void*)(base + (uintptr_t)offset); };
        GLsizei stride = (GLsizei)call.stride;
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, at(layout.position));
        if (layout.normal >= 0) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, stride, at(layout.normal));
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
            glNormal3f(0.0f, 0.0f, 0.0f);
        }
        if (layout.diffuse >= 0) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(layout.diffuse));
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        }
        bool unlit = !state.render[D3DRS_LIGHTING] || layout.transformed;
        if (layout.specular >= 0 && unlit && state.render[D3DRS_SPECULARENABLE]) {
            glEnable(GL_COLOR_SUM);
            glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
            glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(layout.specular));
        } else {
            glDisable(GL_COLOR_SUM);
            glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
        }
        for (DWORD i = 0; i < D3D9_STAGE_COUNT; ++i) {
            glClientActiveTexture(GL_TEXTURE0 + i);
            DWORD set = state.stage[i][D3DTSS_TEXCOORDINDEX] & 0xFFFFu;
            if ((int)set < layout.texCount) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(layout.texFloats[set], GL_FLOAT, stride, at(layout.tex[set]));
            } else {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        }
        glClientActiveTexture(GL_TEXTURE0);
        if (vertexShader)
            shaderPrograms.SetAttributes(layout, base, stride);
        else
            shaderPrograms.ClearAttributes();
    }

    const std::thread::id renderThread;
    SDL_Window* sdlWindow = nullptr;
    SDL_GLContext context = nullptr;
    bool fullScreen = false;
    bool anisotropic = false;
    bool reportedGLError = false;
    GLuint drawFbo = 0;
    GLuint readFbo = 0;
    GLuint frontFbo = 0;
    GLuint backColor = 0;
    GLuint backDepth = 0;
    GLuint frontColor = 0;
    GLuint whiteTexture = 0;
    D3D9ShaderPrograms shaderPrograms;
    D3D9Surface* boundColor = nullptr;
    D3D9Surface* boundDepth = nullptr;
    bool targetComplete = false;
    bool hasDepth = false;
    bool lastTransformed = false;
    DWORD lastFvf = 0;
    UINT targetWidth = 0;
    UINT targetHeight = 0;
};

} // namespace

IDirect3DDevice9* D3D9CreateGLDevice(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                     DWORD behaviorFlags, D3DPRESENT_PARAMETERS& parameters, HRESULT& result)
{
    auto* device = new D3D9GLDevice(direct3d, adapter, type, focusWindow, behaviorFlags, parameters);
    result = device->Initialise();
    if (FAILED(result)) {
        device->Release();
        return nullptr;
    }
    parameters = device->PresentParameters();
    return device;
}
