// The device on OpenGL 2.1 (compatibility profile) in an SDL window, drawing through GLSL
// programs: generated halves for the fixed-function states (d3d9FixedFunction) and the
// translated halves of shader objects (d3d9Shaders), paired as Direct3D 9 allows, sent
// through a shadow of GL state (d3d9GLState).
//
// Conventions kept here:
// - Render targets are framebuffer objects whose rows are stored top row first, as
//   Direct3D addresses them: screen coordinates are then the same numbers in both APIs,
//   reading back needs no flip, and a render-target texture samples the right way up.
//   In those coordinates a triangle that Direct3D sees clockwise (y down) is counter-
//   clockwise to GL (y up), so GL's front faces are its counter-clockwise ones there.
// - The back buffer is the window itself when the two have one size: drawing into it goes
//   the other way up (GL's bottom row first), so viewports, scissors and the projection's
//   y turn over, and so does the winding of front faces. Otherwise the back buffer is a
//   framebuffer object too, and Present scales it upright into the window.
// - Direct3D puts pixel centres on integer coordinates, GL half a pixel further; both the
//   projection and the pre-transformed path shift by that half pixel.
// - Direct3D's row-vector matrices load unchanged as GL's column-major ones; the projection
//   is followed by a remap of depth 0..1 to -1..1 and the y flip.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/d3d9/d3d9DisplayModes.h"
#include "platform/d3d9/d3d9FixedFunction.h"
#include "platform/d3d9/d3d9GLState.h"
#include "platform/d3d9/d3d9Local.h"
#include "platform/d3d9/d3d9Pixels.h"
#include "platform/window/hwnd.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

// Splits a D3DCOLOR, with alpha in the top byte and blue in the lowest, into GL's red, green,
// blue, alpha order. 0x80FF0000 gives 1, 0, 0 and an alpha of 128/255, about 0.502.
void ColorFloats(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// Direct3D passes float render states as raw DWORD bits, so 0x3F800000 means 1.0. Copying the
// bytes keeps the bits; a cast would convert the integer's value instead.
float AsFloat(DWORD bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// With row vectors, the product applies a first and b second. The callers rely on that order:
// world before view, projection before the remap.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Both APIs number the eight comparisons in the same order, Direct3D from 1 and GL from GL_NEVER,
// so an offset is enough: D3DCMP_LESSEQUAL, 4, becomes GL_NEVER + 3, which is GL_LEQUAL. A value
// out of range passes always.
GLenum CompareFunction(DWORD d3d)
{
    if (d3d < D3DCMP_NEVER || d3d > D3DCMP_ALWAYS)
        return GL_ALWAYS;
    return GL_NEVER + (d3d - D3DCMP_NEVER);
}

// Source and destination factors share this table. The two blend-factor cases read the constant
// colour that ApplyRenderStates sets with glBlendColor; a value not listed acts as one.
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

// The names cross over: GL_INCR and GL_DECR stop at the limits as Direct3D's SAT operations do,
// while Direct3D's plain INCR and DECR wrap and need the WRAP forms.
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

// The three format arguments of glTexImage2D: how GL stores the texels, then the channel order and
// the packing of the bytes handed over.
struct GLPixelFormat {
    GLint internal;
    GLenum format;
    GLenum type;
};

// How each texture format goes to GL; block-compressed ones are decoded to A8R8G8B8 first.
bool PixelFormatOf(D3DFORMAT format, GLPixelFormat& out)
{
    // False means GL cannot take the bytes as they are, and UploadTexture then tries
    // D3D9DecodeLevel. The X formats use a storage format without alpha, so their unused bits
    // sample as opaque.
    switch (format) {
    case D3DFMT_A8R8G8B8:
        // A little-endian A8R8G8B8 texel lies in memory as blue, green, red, alpha, which is
        // GL_BGRA read byte by byte.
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
        // REV puts the first channel of GL_BGRA in the lowest bits: blue in bits 0 to 4, then
        // green, red, and alpha in bit 15, as Direct3D packs it.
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

class D3D9GLDevice final : public D3D9Device {
public:
    D3D9GLDevice(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                 const D3DPRESENT_PARAMETERS& parameters)
        : D3D9Device(direct3d, adapter, type, focusWindow, flags, parameters, false),
          renderThread(std::this_thread::get_id())
    {
    }

protected:
    // The thread that constructs the device is the render thread; a GL context is current on one
    // thread at a time, so this decides where GL may be called.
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
            glGetIntegerv(GL_DEPTH_BITS, &windowDepthBits);
            glGetIntegerv(GL_STENCIL_BITS, &windowStencilBits);
            glGetIntegerv(GL_ALPHA_BITS, &windowAlphaBits);
        }
        if (!MakeCurrent())
            return D3DERR_NOTAVAILABLE;
        if (!present.Windowed) {
            SDL_DisplayMode mode{};
            mode.w = (int)present.BackBufferWidth;
            mode.h = (int)present.BackBufferHeight;
            mode.refresh_rate = (int)present.FullScreen_RefreshRateInHz;
            SDL_SetWindowDisplayMode(sdlWindow, &mode);
            if (!fullScreen) {
                SDL_GetWindowPosition(sdlWindow, &windowedRect.x, &windowedRect.y);
                SDL_GetWindowSize(sdlWindow, &windowedRect.w, &windowedRect.h);
            }
            if (SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) != 0)
                D3D9Fail("full screen refused: %s", SDL_GetError());
            else
                CoverDisplayWithoutWindowManager();
            fullScreen = true;
        } else if (fullScreen) {
            LeaveFullScreen();
        }
        SDL_GL_SetSwapInterval(present.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        DeleteSwapChainObjects();
        GLsizei w = (GLsizei)present.BackBufferWidth, h = (GLsizei)present.BackBufferHeight;
        bool alpha = present.BackBufferFormat == D3DFMT_A8R8G8B8 || present.BackBufferFormat == D3DFMT_A1R5G5B5;
        // Front and back share one format: Present exchanges them rather than copying, or
        // resolves the samples of a multisampled back buffer into the front.
        backColor = MakeRenderbuffer(alpha ? GL_RGBA8 : GL_RGB8, w, h, backBuffer->samples);
        frontColor = MakeRenderbuffer(alpha ? GL_RGBA8 : GL_RGB8, w, h, 0);
        backBuffer->gpu.name = backColor;
        if (autoDepth) {
            backDepth = MakeRenderbuffer(GL_DEPTH24_STENCIL8, w, h, autoDepth->samples);
            autoDepth->gpu.name = backDepth;
        }
        glGenFramebuffers(1, &drawFbo);
        glGenFramebuffers(1, &readFbo);
        glGenFramebuffers(1, &frontFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, frontFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frontColor);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        direct = presentedDirect = DrawsIntoWindow();
        boundColor = boundDepth = nullptr;
        if (!BindTarget()) {
            D3D9Fail("CreateDevice: the %ux%u back buffer cannot be drawn into", present.BackBufferWidth,
                     present.BackBufferHeight);
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glEnable(GL_SCISSOR_TEST);
        // Program point sizes, and sprite coordinates with v = 0 on the top row as stored.
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glEnable(GL_POINT_SPRITE);
        glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
        ForgetState();
        return D3D_OK;
    }

    void BackendShutdown() override
    {
        if (!context)
            return;
        if (OnRenderThread() && MakeCurrent()) {
            DeleteSwapChainObjects();
            SDL_GL_MakeCurrent(sdlWindow, nullptr);
        }
        if (fullScreen)
            LeaveFullScreen();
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
        gl.Forget(D3D9GLState::Masks | D3D9GLState::ViewportPart);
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
            // A clear of the whole target needs no scissor, and GL clears it fastest without.
            bool whole = x1 == 0 && y1 == 0 && x2 == (LONG)targetWidth && y2 == (LONG)targetHeight;
            if (whole) {
                glDisable(GL_SCISSOR_TEST);
                glClear(mask);
                glEnable(GL_SCISSOR_TEST);
                return;
            }
            SetTargetRect(glScissor, x1, y1, x2 - x1, y2 - y1);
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
        D3D9ShaderData* vertex = vertexShader ? &vertexShader->data : nullptr;
        D3D9ShaderData* pixel = pixelShader ? &pixelShader->data : nullptr;
        // A shader whose GLSL GL refuses draws nothing (it said why when it was compiled).
        if ((vertex && !D3D9CompileShaderHalf(*vertex)) || (pixel && !D3D9CompileShaderHalf(*pixel)))
            return;
        const D3D9VertexLayout& layout = *call.layout;
        RefreshGroups();
        bool points = call.type == D3DPT_POINTLIST;
        if (shapeChanged || call.fvf != lastShapeFvf || points != (lastShapeType == D3DPT_POINTLIST) ||
            ShaderName(vertex) != lastVertexShader || ShaderName(pixel) != lastPixelShader || !currentProgram) {
            currentProgram = FindProgram(layout, call.type, vertex, pixel);
            lastShapeFvf = call.fvf;
            lastShapeType = call.type;
            lastVertexShader = ShaderName(vertex);
            lastPixelShader = ShaderName(pixel);
            shapeChanged = false;
        }
        if (!currentProgram)
            return;
        gl.UseProgram(currentProgram->name);
        SendUniforms(*currentProgram);
        if (vertex || pixel) {
            const float clip[4] = {clipRemap[0], clipRemap[1], clipRemap[2], AsFloat(state.render[D3DRS_DEPTHBIAS])};
            float post[4] = {};
            if (pixel) {
                // Table fog reads the eye depth (w) unless the projection leaves w at 1.
                const D3DMATRIX& p = state.transforms[D3DTS_PROJECTION];
                bool wFriendly = !(p._14 == 0.0f && p._24 == 0.0f && p._34 == 0.0f && p._44 == 1.0f);
                D3D9PixelShaderPost(*pixel, state.render.data(), !layout.transformed && wFriendly, post);
            }
            D3D9SendShaderUniforms(currentProgram->shaders, vertex, pixel, vertexConstants, pixelConstants, clip,
                                   post);
        }
        BindTextures(pixel != nullptr);
        const D3DVIEWPORT9& vp = state.viewport;
        if (layout.transformed) {
            // Screen coordinates of the whole render target, depth as given.
            gl.Viewport(0, 0, (GLsizei)targetWidth, (GLsizei)targetHeight);
            gl.DepthRange(0.0f, 1.0f);
        } else {
            gl.Viewport((GLint)vp.X, TargetRow((LONG)vp.Y, (LONG)vp.Height), (GLsizei)vp.Width, (GLsizei)vp.Height);
            gl.DepthRange(vp.MinZ, vp.MaxZ);
        }
        gl.Scissor((GLint)vp.X, TargetRow((LONG)vp.Y, (LONG)vp.Height), (GLsizei)vp.Width, (GLsizei)vp.Height);
        viewportDirty = false;
        SetAttributes(call, layout);
        GLenum mode = PrimitiveMode(call.type);
        if (call.indexed) {
            GLenum type = call.indexFormat == D3DFMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
            uintptr_t where;
            if (call.indexBuffer) {
                gl.BindElementBuffer(call.indexBuffer->data.gpu.name);
                where = call.indexOffset;
            } else {
                gl.BindElementBuffer(0);
                where = (uintptr_t)call.indexMemory;
            }
            glDrawElements(mode, (GLsizei)call.indexCount, type, (const void*)where);
        } else {
            glDrawArrays(mode, 0, (GLsizei)call.vertexCount);
        }
    }

    void BackendForgetState() override
    {
        ForgetState();
    }

public:
    uint64_t CallsSent() const { return gl.Calls(); }

protected:
    HRESULT BackendCreateShader(D3D9ShaderData& shader) override
    {
        std::string error;
        if (!D3D9TranslateShader(shader.code.data(), shader.code.size(), shader.pixel, shader.translated, error)) {
            D3D9Fail("%s: %s", shader.pixel ? "CreatePixelShader" : "CreateVertexShader", error.c_str());
            return D3DERR_INVALIDCALL;
        }
        // Compiled now where GL is at hand, so that GLSL the driver refuses fails the creation.
        if (OnRenderThread() && MakeCurrent() && !D3D9CompileShaderHalf(shader))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }

    HRESULT BackendPresent(const RECT* source, const RECT* dest) override
    {
        if (!MakeCurrent())
            return D3DERR_DRIVERINTERNALERROR;
        if (direct) {
            // The picture is in the window's back buffer already. Only the copy swap effect
            // takes rectangles, and it never draws straight into the window.
            SDL_GL_SwapWindow(sdlWindow);
            presentedDirect = true;
        } else {
            CopyIntoWindow(source, dest);
            presentedDirect = false;
        }
        // The window may have changed size since: the next frame goes where it fits.
        bool next = DrawsIntoWindow();
        if (next != direct) {
            direct = next;
            boundColor = boundDepth = nullptr;
        }
        viewportDirty = true;
        GLenum error = glGetError();
        if (error != GL_NO_ERROR && !reportedGLError) {
            reportedGLError = true;
            D3D9Fail("OpenGL reported error 0x%x while drawing", error);
        }
        return D3D_OK;
    }

    // Makes the texture's GL object current on unit 0 for an upload of that many levels;
    // false without a context.
    bool BeginUpload(D3D9TextureStore& texture, GLenum target, UINT levels)
    {
        if (!MakeCurrent())
            return false;
        stagesDirty = true;
        gl.Forget(D3D9GLState::Textures);
        glActiveTexture(GL_TEXTURE0);
        if (!texture.gpu.name)
            glGenTextures(1, &texture.gpu.name);
        glBindTexture(target, texture.gpu.name);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
        texture.samplerApplied = false;
        return true;
    }

    void UploadTexture(D3D9Texture& texture) override
    {
        if (!BeginUpload(texture, GL_TEXTURE_2D, GLLevels(texture)))
            return;
        if (texture.IsRenderTarget()) {
            GLPixelFormat pf{};
            PixelFormatOf(texture.format, pf);
            glTexImage2D(GL_TEXTURE_2D, 0, pf.internal, (GLsizei)texture.width, (GLsizei)texture.height, 0, pf.format,
                         pf.type, nullptr);
            return;
        }
        std::vector<D3DCOLOR> decoded;
        for (size_t i = 0; i < texture.levels.size(); ++i)
            UploadLevel(GL_TEXTURE_2D, (GLint)i, texture.format, *texture.levels[i], decoded);
        // The smaller levels of an automatically mipmapped texture come from GL.
        if (texture.usage & D3DUSAGE_AUTOGENMIPMAP)
            glGenerateMipmap(GL_TEXTURE_2D);
    }

    void UploadCubeTexture(D3D9CubeTexture& texture) override
    {
        if (!BeginUpload(texture, GL_TEXTURE_CUBE_MAP, (UINT)texture.faces[0].size()))
            return;
        std::vector<D3DCOLOR> decoded;
        for (int face = 0; face < D3D9CubeTexture::FaceCount; ++face) {
            // Both APIs take the faces in the same order and with the same orientation.
            GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + (GLenum)face;
            for (size_t i = 0; i < texture.faces[face].size(); ++i)
                UploadLevel(target, (GLint)i, texture.format, *texture.faces[face][i], decoded);
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }

    // One level as GL takes the format, or decoded to BGRA where GL has no such format.
    static void UploadLevel(GLenum target, GLint index, D3DFORMAT format, const D3D9Surface& level,
                            std::vector<D3DCOLOR>& decoded)
    {
        GLPixelFormat pf{};
        if (PixelFormatOf(format, pf)) {
            glTexImage2D(target, index, pf.internal, (GLsizei)level.width, (GLsizei)level.height, 0, pf.format, pf.type,
                         level.bytes.data());
        } else if (D3D9DecodeLevel(format, level.width, level.height, level.bytes.data(), level.pitch, decoded)) {
            glTexImage2D(target, index, GL_RGBA8, (GLsizei)level.width, (GLsizei)level.height, 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, decoded.data());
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
            // Only plain textures are drawn into, so a drawable level is one of theirs.
            D3D9Texture& texture = static_cast<D3D9Texture&>(*source.container);
            if (!texture.gpu.name)
                UploadTexture(texture);
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.gpu.name,
                                   (GLint)source.level);
        } else if (&source == backBuffer && direct) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            return ReadPixels(destination, GL_BACK, true);
        } else {
            EnsureRenderbuffer(source);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source.gpu.name);
        }
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        return ReadPixels(destination, GL_COLOR_ATTACHMENT0, false);
    }

    HRESULT BackendReadFrontBuffer(D3D9Surface& destination) override
    {
        if (!MakeCurrent())
            return D3DERR_DRIVERINTERNALERROR;
        // A picture presented straight from the window is only on the screen now: GL's
        // front buffer of a double-buffered window need not hold it.
        if (presentedDirect)
            return ReadWindow(destination);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo);
        return ReadPixels(destination, GL_COLOR_ATTACHMENT0, false);
    }

private:
    // The entry to GL work. It switches contexts when another is current, and uses the moment to
    // delete retired objects, which needs a current context. False means no GL call may follow.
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
        if (!Link()->anyDead.exchange(false))
            return;
        std::vector<unsigned> textures, buffers, renderbuffers, shaders;
        {
            std::lock_guard<std::mutex> guard(Link()->mutex);
            shaders.swap(Link()->deadShaders);
            textures.swap(Link()->deadTextures);
            buffers.swap(Link()->deadBuffers);
            renderbuffers.swap(Link()->deadRenderbuffers);
        }
        if (!shaders.empty())
            ForgetShaders(shaders);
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

    GLuint MakeRenderbuffer(GLenum format, GLsizei w, GLsizei h, int samples)
    {
        GLuint name = 0;
        glGenRenderbuffers(1, &name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
        return name;
    }

    void EnsureRenderbuffer(D3D9Surface& surface)
    {
        if (surface.gpu.name)
            return;
        GLenum format = (surface.usage & D3DUSAGE_DEPTHSTENCIL) ? GL_DEPTH24_STENCIL8 : GL_RGBA8;
        surface.gpu.name = MakeRenderbuffer(format, (GLsizei)surface.width, (GLsizei)surface.height, surface.samples);
    }

    // Zeroing the names after deletion lets this be called twice in a row, since GL ignores the
    // name 0. The caller must give the surfaces their new names.
    void DeleteSwapChainObjects()
    {
        GLuint fbos[3] = {drawFbo, readFbo, frontFbo};
        glDeleteFramebuffers(3, fbos);
        GLuint renderbuffers[3] = {backColor, backDepth, frontColor};
        glDeleteRenderbuffers(3, renderbuffers);
        drawFbo = readFbo = frontFbo = backColor = backDepth = frontColor = 0;
        boundColor = boundDepth = nullptr;
    }

    // Mesa decides an edge through a pixel centre the other way up in a window than in a
    // framebuffer object. Drawing into the window, geometry moves up by this fraction of a
    // pixel, so that such a centre falls inside a top edge and outside a bottom one, as
    // Direct3D has it.
    static constexpr double WindowRowNudge = 1.0 / 64.0;

    // What follows Direct3D's projection for the bound target: x and y half a pixel on, y
    // turned over for a top-first target, depth 0..1 to -1..1.
    D3DMATRIX ClipRemap(const D3DVIEWPORT9& vp) const
    {
        D3DMATRIX remap{};
        remap._11 = 1.0f;
        remap._22 = windowTarget ? 1.0f : -1.0f;
        remap._33 = 2.0f;
        remap._41 = 1.0f / (float)vp.Width;
        remap._42 = (float)((windowTarget ? -1.0 + 2.0 * WindowRowNudge : 1.0) / vp.Height);
        remap._43 = -1.0f;
        remap._44 = 1.0f;
        return remap;
    }

    // A rectangle in Direct3D's target coordinates (y down from the top row) given to
    // glViewport or glScissor for the bound target.
    void SetTargetRect(void (*set)(GLint, GLint, GLsizei, GLsizei), LONG x, LONG y, LONG w, LONG h)
    {
        set((GLint)x, TargetRow(y, h), (GLsizei)w, (GLsizei)h);
    }

    // GL's bottom row of a rectangle whose top row is y and height h.
    GLint TargetRow(LONG y, LONG h) const { return windowTarget ? (GLint)targetHeight - (GLint)(y + h) : (GLint)y; }

    // Whether the back buffer can be the window itself: one size, no samples to resolve,
    // no contents to keep over Present, and the window's depth buffer as good as the
    // automatic one.
    bool DrawsIntoWindow()
    {
        if (present.SwapEffect == D3DSWAPEFFECT_COPY || present.MultiSampleType != D3DMULTISAMPLE_NONE)
            return false;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(sdlWindow, &w, &h);
        if (w != (int)present.BackBufferWidth || h != (int)present.BackBufferHeight)
            return false;
        // Destination alpha must read back what was drawn.
        if (present.BackBufferFormat == D3DFMT_A8R8G8B8 && windowAlphaBits < 8)
            return false;
        if (!present.EnableAutoDepthStencil)
            return true;
        int depthNeeded = present.AutoDepthStencilFormat == D3DFMT_D16 ? 16
                          : present.AutoDepthStencilFormat == D3DFMT_D32 ? 32
                                                                         : 24;
        int stencilNeeded = present.AutoDepthStencilFormat == D3DFMT_D24S8 ? 8 : 0;
        return windowDepthBits >= depthNeeded && windowStencilBits >= stencilNeeded;
    }

    // The back buffer scaled into the window; its picture stays on as the front buffer.
    void CopyIntoWindow(const RECT* source, const RECT* dest)
    {
        GLint w = (GLint)present.BackBufferWidth, h = (GLint)present.BackBufferHeight;
        // The front buffer keeps the presented picture for GetFrontBufferData. With the
        // discard and flip swap effects the back buffer's contents after Present are not
        // kept, so the two buffers change places instead of copying one into the other;
        // a multisampled back buffer has its samples resolved into the front instead.
        glDisable(GL_SCISSOR_TEST);
        if (present.SwapEffect == D3DSWAPEFFECT_COPY || backBuffer->samples > 0) {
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
        glDrawBuffer(GL_BACK);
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
        gl.Forget(D3D9GLState::ViewportPart);
        boundColor = boundDepth = nullptr;
    }

    // Attaches the current render target and depth surface to the drawing framebuffer.
    bool BindTarget()
    {
        auto* color = static_cast<D3D9Surface*>(renderTarget);
        auto* depth = static_cast<D3D9Surface*>(depthStencil);
        // Whatever else binds a drawing framebuffer forgets the bound target, so an unchanged
        // target is bound already.
        if (color == boundColor && depth == boundDepth)
            return targetComplete;
        // The window's own depth buffer stands for the automatic one.
        bool toWindow = direct && color == backBuffer && (!depth || depth == autoDepth);
        if (toWindow != windowTarget) {
            windowTarget = toWindow;
            glFrontFace(windowTarget ? GL_CW : GL_CCW);
            // Sprite coordinates keep v = 0 on the top row of the picture.
            glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, windowTarget ? GL_UPPER_LEFT : GL_LOWER_LEFT);
            // The projection's y turns over with the target.
            transformsDirty = true;
        }
        if (windowTarget) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDrawBuffer(GL_BACK);
            // Setting the viewport is also what makes Mesa look at the window's size anew.
            glViewport(0, 0, (GLsizei)color->width, (GLsizei)color->height);
            gl.Forget(D3D9GLState::ViewportPart);
            targetComplete = true;
            NoteBound(color, depth);
            return true;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
        if (color->kind == D3D9Surface::Kind::TextureLevel) {
            D3D9Texture& texture = static_cast<D3D9Texture&>(*color->container);
            if (!texture.gpu.name)
                UploadTexture(texture);
            texture.levelsStale = (texture.usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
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
        NoteBound(color, depth);
        return targetComplete;
    }

    // The target's size and depth shape viewports and depth states: they go again.
    void NoteBound(D3D9Surface* color, D3D9Surface* depth)
    {
        boundColor = color;
        boundDepth = depth;
        targetWidth = color->width;
        targetHeight = color->height;
        hasDepth = depth != nullptr;
        renderStatesDirty = viewportDirty = true;
    }

    void UploadBuffer(D3D9BufferData& data, GLenum target)
    {
        if (!MakeCurrent())
            return;
        if (!data.gpu.name)
            glGenBuffers(1, &data.gpu.name);
        gl.Forget(D3D9GLState::Buffers);
        glBindBuffer(target, data.gpu.name);
        glBufferData(target, (GLsizeiptr)data.bytes.size(), data.bytes.data(),
                     data.pool == D3DPOOL_DEFAULT ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        glBindBuffer(target, 0);
    }

    static int IgnoreXError(Display*, XErrorEvent*) { return 0; }

    // Back to a window; one put over the display by hand goes back where it was.
    void LeaveFullScreen()
    {
        SDL_SetWindowFullscreen(sdlWindow, 0);
        fullScreen = false;
        if (!coveredByHand)
            return;
        coveredByHand = false;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
            return;
        XMoveResizeWindow(info.info.x11.display, info.info.x11.window, windowedRect.x, windowedRect.y,
                          (unsigned)std::max(1, windowedRect.w), (unsigned)std::max(1, windowedRect.h));
        XSync(info.info.x11.display, False);
    }

    // Full screen is a request to the window manager. On an X server without one nobody
    // answers it, though SDL already counts the window as covering the display: put the
    // window over the display ourselves, as a window manager would.
    void CoverDisplayWithoutWindowManager()
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
            return;
        Display* display = info.info.x11.display;
        ::Window root = DefaultRootWindow(display);
        Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool managed = XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                          &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
        if (data)
            XFree(data);
        if (managed)
            return;
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdlWindow), &bounds) != 0)
            return;
        XMoveResizeWindow(display, info.info.x11.window, bounds.x, bounds.y, (unsigned)bounds.w, (unsigned)bounds.h);
        coveredByHand = true;
        XRaiseWindow(display, info.info.x11.window);
        XSync(display, False);
        // GL learns a window's new size at a buffer swap: show black once at the new size.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(sdlWindow);
    }

    // The window as the X server shows it, as Direct3D reads its front buffer from the
    // screen; the part of the surface the window does not cover is black.
    HRESULT ReadWindow(D3D9Surface& destination)
    {
        std::fill(destination.bytes.begin(), destination.bytes.end(), 0);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) {
            D3D9Fail("GetFrontBufferData: the window's picture can only be read on X11");
            return D3DERR_DRIVERINTERNALERROR;
        }
        Display* display = info.info.x11.display;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(sdlWindow, &w, &h);
        w = std::min(w, (int)destination.width);
        h = std::min(h, (int)destination.height);
        if (w <= 0 || h <= 0)
            return D3D_OK;
        // A window partly off the screen cannot be read; that is an answer, not a fatal error.
        XSync(display, False);
        auto previous = XSetErrorHandler(IgnoreXError);
        XImage* image = XGetImage(display, info.info.x11.window, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        XSync(display, False);
        XSetErrorHandler(previous);
        if (!image) {
            D3D9Fail("GetFrontBufferData: the window is not wholly on the screen");
            return D3DERR_INVALIDCALL;
        }
        auto channel = [](unsigned long pixel, unsigned long mask) -> DWORD {
            if (!mask)
                return 0;
            int shift = 0;
            while (!(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return (DWORD)(((pixel >> shift) & mask) * 255 / mask);
        };
        for (int y = 0; y < h; ++y) {
            DWORD* row = (DWORD*)(destination.bytes.data() + (size_t)y * destination.pitch);
            for (int x = 0; x < w; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                row[x] = 0xFF000000u | channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                         channel(pixel, image->blue_mask);
            }
        }
        XDestroyImage(image);
        return D3D_OK;
    }

    // Reads the bound read framebuffer's buffer into a plain surface, top row first.
    HRESULT ReadPixels(D3D9Surface& destination, GLenum buffer, bool bottomUp)
    {
        if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            D3D9Fail("the surface cannot be read back (framebuffer incomplete)");
            return D3DERR_DRIVERINTERNALERROR;
        }
        glReadBuffer(buffer);
        glReadPixels(0, 0, (GLsizei)destination.width, (GLsizei)destination.height, GL_BGRA, GL_UNSIGNED_BYTE,
                     destination.bytes.data());
        if (bottomUp) {
            size_t row = (size_t)destination.pitch;
            std::vector<BYTE> swap(row);
            for (UINT y = 0; y < destination.height / 2; ++y) {
                BYTE* a = destination.bytes.data() + y * row;
                BYTE* b = destination.bytes.data() + (destination.height - 1 - y) * row;
                memcpy(swap.data(), a, row);
                memcpy(a, b, row);
                memcpy(b, swap.data(), row);
            }
        }
        if (destination.format == D3DFMT_X8R8G8B8)
            for (size_t i = 3; i < destination.bytes.size(); i += 4)
                destination.bytes[i] = 255;
        boundColor = boundDepth = nullptr;
        return D3D_OK;
    }

    // Uniform groups: each is refreshed when its states change, and a program sends the
    // group's values it declares when it has not seen that refresh.
    enum Group { TransformGroup, LightGroup, RenderGroup, StageGroup, GroupCount };

    static Group GroupOf(int id)
    {
        switch (id) {
        case D3D9U_WORLDVIEW:
        case D3D9U_PROJECTION:
        case D3D9U_WORLDVIEWPROJECTION:
        case D3D9U_NORMALMATRIX:
        case D3D9U_SCREEN:
        case D3D9U_TEXMATRIX:
            return TransformGroup;
        case D3D9U_DEPTHBIAS:
        case D3D9U_FOG:
        case D3D9U_FOGCOLOR:
        case D3D9U_POINT:
        case D3D9U_POINTSCALE:
        case D3D9U_TEXTUREFACTOR:
        case D3D9U_ALPHAREF:
            return RenderGroup;
        case D3D9U_STAGECONSTANT:
            return StageGroup;
        default:
            return LightGroup;
        }
    }

    void SetValue(int id, const float* v)
    {
        values.Set(id, v);
    }

    void SetColor(int id, D3DCOLOR c)
    {
        float f[4];
        ColorFloats(c, f);
        SetValue(id, f);
    }

    void ComputeTransforms()
    {
        const D3DVIEWPORT9& vp = state.viewport;
        D3DMATRIX remap = ClipRemap(vp);
        clipRemap = {{remap._41, remap._22, remap._42}};
        projection = Multiply(state.transforms[D3DTS_PROJECTION], remap);
        SetValue(D3D9U_PROJECTION, &projection.m[0][0]);
        ComputeWorld();
        // Pixels to GL's -1..1: ndc = (pixel + 0.5) * xy + zw, turned over in the window.
        float w = (float)std::max<UINT>(1, targetWidth), h = (float)std::max<UINT>(1, targetHeight);
        float screen[4] = {2.0f / w, 2.0f / h, -1.0f, -1.0f};
        if (windowTarget) {
            screen[1] = -2.0f / h;
            screen[3] = 1.0f + 2.0f * (float)WindowRowNudge / h;
        }
        SetValue(D3D9U_SCREEN, screen);
        SetValue(D3D9U_TEXMATRIX, &state.transforms[D3DTS_TEXTURE0].m[0][0]);
    }

    // World x view; the matrices made from it wait for a program that reads them.
    void ComputeWorld()
    {
        worldView = Multiply(state.transforms[256], state.transforms[D3DTS_VIEW]);
        SetValue(D3D9U_WORLDVIEW, &worldView.m[0][0]);
        normalStale = combinedStale = true;
    }

    void ComputeCombined()
    {
        combinedStale = false;
        D3DMATRIX combined = Multiply(worldView, projection);
        SetValue(D3D9U_WORLDVIEWPROJECTION, &combined.m[0][0]);
    }

    void ComputeNormalMatrix()
    {
        normalStale = false;
        // Normals go through the inverse of world x view, read as columns.
        const auto& m = worldView.m;
        float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1], c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2],
              c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
        float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
        float inv[3][3] = {};
        if (det != 0.0f) {
            float k = 1.0f / det;
            inv[0][0] = c00 * k;
            inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
            inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
            inv[1][0] = c01 * k;
            inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
            inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
            inv[2][0] = c02 * k;
            inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
            inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
        }
        float normal[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                normal[c * 3 + r] = inv[r][c];
        SetValue(D3D9U_NORMALMATRIX, normal);
    }

    void ComputeLights()
    {
        float diffuse[32] = {}, specular[32] = {}, ambient[32] = {}, position[32] = {}, direction[32] = {},
              attenuation[32] = {}, spot[32] = {};
        const D3DMATRIX& view = state.transforms[D3DTS_VIEW];
        int n = 0;
        for (const auto& entry : state.lights) {
            if (!entry.second.enabled || n >= 8)
                continue;
            const D3DLIGHT9& l = entry.second.light;
            memcpy(&diffuse[n * 4], &l.Diffuse, 16);
            memcpy(&specular[n * 4], &l.Specular, 16);
            memcpy(&ambient[n * 4], &l.Ambient, 16);
            const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
            const float d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
            float length = 0.0f;
            for (int k = 0; k < 3; ++k) {
                position[n * 4 + k] = p[0] * view.m[0][k] + p[1] * view.m[1][k] + p[2] * view.m[2][k] + view.m[3][k];
                direction[n * 4 + k] = d[0] * view.m[0][k] + d[1] * view.m[1][k] + d[2] * view.m[2][k];
                length += direction[n * 4 + k] * direction[n * 4 + k];
            }
            position[n * 4 + 3] = 1.0f;
            length = std::sqrt(length);
            for (int k = 0; k < 3 && length > 0.0f; ++k)
                direction[n * 4 + k] /= length;
            float constant = l.Attenuation0;
            if (l.Attenuation0 == 0.0f && l.Attenuation1 == 0.0f && l.Attenuation2 == 0.0f)
                constant = 1.0f;
            attenuation[n * 4 + 0] = constant;
            attenuation[n * 4 + 1] = l.Attenuation1;
            attenuation[n * 4 + 2] = l.Attenuation2;
            attenuation[n * 4 + 3] = l.Range > 0.0f ? l.Range : 3.4e38f;
            spot[n * 4 + 0] = std::cos(l.Theta * 0.5f);
            spot[n * 4 + 1] = std::cos(l.Phi * 0.5f);
            spot[n * 4 + 2] = l.Falloff;
            ++n;
        }
        SetValue(D3D9U_LIGHTDIFFUSE, diffuse);
        SetValue(D3D9U_LIGHTSPECULAR, specular);
        SetValue(D3D9U_LIGHTAMBIENT, ambient);
        SetValue(D3D9U_LIGHTPOSITION, position);
        SetValue(D3D9U_LIGHTDIRECTION, direction);
        SetValue(D3D9U_LIGHTATTENUATION, attenuation);
        SetValue(D3D9U_LIGHTSPOT, spot);
        const D3DMATERIAL9& m = state.material;
        SetValue(D3D9U_MATERIALDIFFUSE, &m.Diffuse.r);
        SetValue(D3D9U_MATERIALAMBIENT, &m.Ambient.r);
        SetValue(D3D9U_MATERIALSPECULAR, &m.Specular.r);
        SetValue(D3D9U_MATERIALEMISSIVE, &m.Emissive.r);
        float power = std::max(0.0f, m.Power);
        SetValue(D3D9U_MATERIALPOWER, &power);
        SetColor(D3D9U_AMBIENT, state.render[D3DRS_AMBIENT]);
    }

    void ComputeRenderValues()
    {
        const auto& r = state.render;
        float bias = AsFloat(r[D3DRS_DEPTHBIAS]);
        SetValue(D3D9U_DEPTHBIAS, &bias);
        float start = AsFloat(r[D3DRS_FOGSTART]), end = AsFloat(r[D3DRS_FOGEND]);
        float fog[4] = {end, end != start ? 1.0f / (end - start) : 1e30f, AsFloat(r[D3DRS_FOGDENSITY]), 0.0f};
        SetValue(D3D9U_FOG, fog);
        SetColor(D3D9U_FOGCOLOR, r[D3DRS_FOGCOLOR]);
        float maxSize = std::min(D3D9MaxPointSize, AsFloat(r[D3DRS_POINTSIZE_MAX]));
        float point[4] = {AsFloat(r[D3DRS_POINTSIZE]), std::min(AsFloat(r[D3DRS_POINTSIZE_MIN]), maxSize), maxSize,
                          (float)state.viewport.Height};
        SetValue(D3D9U_POINT, point);
        float scale[4] = {AsFloat(r[D3DRS_POINTSCALE_A]), AsFloat(r[D3DRS_POINTSCALE_B]), AsFloat(r[D3DRS_POINTSCALE_C]),
                          0.0f};
        SetValue(D3D9U_POINTSCALE, scale);
        SetColor(D3D9U_TEXTUREFACTOR, r[D3DRS_TEXTUREFACTOR]);
        float ref = (float)(r[D3DRS_ALPHAREF] & 255);
        SetValue(D3D9U_ALPHAREF, &ref);
    }

    void ComputeStageValues()
    {
        float constants[32];
        for (int i = 0; i < 8; ++i)
            ColorFloats(state.stage[i][D3DTSS_CONSTANT], &constants[i * 4]);
        SetValue(D3D9U_STAGECONSTANT, constants);
    }

    // Brings the uniform groups up to date with the device's states.
    void RefreshGroups()
    {
        if (renderStatesDirty) {
            ApplyRenderStates();
            ComputeRenderValues();
            ++groupVersion[RenderGroup];
            // The ambient colour is a render state.
            lightsDirty = true;
            renderStatesDirty = false;
            shapeChanged = true;
        }
        if (stagesDirty) {
            ComputeStageValues();
            ++groupVersion[StageGroup];
            stagesDirty = false;
            shapeChanged = true;
        }
        if (viewportDirty) {
            // The point scale reads the viewport height.
            ComputeRenderValues();
            ++groupVersion[RenderGroup];
            transformsDirty = true;
        }
        if (transformsDirty) {
            ComputeTransforms();
            ++groupVersion[TransformGroup];
            transformsDirty = worldDirty = false;
        } else if (worldDirty) {
            // Most draws of a frame change the world matrix alone.
            ComputeWorld();
            ++groupVersion[TransformGroup];
            worldDirty = false;
        }
        if (lightsDirty) {
            ComputeLights();
            ++groupVersion[LightGroup];
            lightsDirty = false;
            shapeChanged = true;
        }
    }

    void SendUniforms(D3D9GLProgram& p)
    {
        gl.Prepare(p);
        bool stale[GroupCount];
        bool any = false;
        for (int g = 0; g < GroupCount; ++g) {
            stale[g] = p.seen[g] != groupVersion[g];
            any = any || stale[g];
        }
        if (!any)
            return;
        for (int id : p.active) {
            if (!stale[GroupOf(id)])
                continue;
            if (id == D3D9U_NORMALMATRIX && normalStale)
                ComputeNormalMatrix();
            else if (id == D3D9U_WORLDVIEWPROJECTION && combinedStale)
                ComputeCombined();
            if (values.Known(id))
                gl.Uniform(p, id, values.At(id));
        }
        for (int g = 0; g < GroupCount; ++g)
            p.seen[g] = groupVersion[g];
    }

    GLuint CompileShader(GLenum kind, const std::string& text, const char* what)
    {
        std::string log;
        GLuint shader = D3D9CompileGLSL(kind, text, log);
        if (!shader)
            D3D9Fail("the generated %s shader does not compile: %s", what, log.c_str());
        return shader;
    }

    static unsigned ShaderName(const D3D9ShaderData* shader) { return shader ? shader->glName : 0u; }

    // The program for the current states and shaders, linked on first use; null when it
    // cannot be made. A half without a shader object is generated from the states.
    D3D9GLProgram* FindProgram(const D3D9VertexLayout& layout, D3DPRIMITIVETYPE type, D3D9ShaderData* vertexShaderData,
                               D3D9ShaderData* pixelShaderData)
    {
        ProgramKey key;
        key.vertexShader = ShaderName(vertexShaderData);
        key.pixelShader = ShaderName(pixelShaderData);
        if (!vertexShaderData && pixelShaderData) {
            // A pixel shader reads the texture coordinates of every stage, whatever the
            // stages' operations say; the key is made as if every stage were in use.
            D3D9State every = state;
            for (auto& stage : every.stage)
                if (stage[D3DTSS_COLOROP] == D3DTOP_DISABLE)
                    stage[D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
            D3D9MakeVertexKey(every, layout, key.vertex);
        } else if (!vertexShaderData) {
            D3D9MakeVertexKey(state, layout, key.vertex);
        }
        if (!pixelShaderData) {
            D3D9StageTextures textures;
            int stages = D3D9ActiveStages(state);
            for (int i = 0; i < stages; ++i) {
                IDirect3DBaseTexture9* t = state.textures[i];
                textures.kind[i] = !t ? 0 : t->GetType() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
            }
            D3D9MakeFragmentKey(state, layout, textures, type, !vertexShaderData, key.fragment);
        }
        if (!vertexShaderData)
            D3D9TrimVertexOutputs(state, type, pixelShaderData ? nullptr : &key.fragment, key.vertex);
        auto found = programs.find(key);
        if (found != programs.end())
            return found->second.get();
        auto made = std::make_unique<D3D9GLProgram>();
        GLuint linked = glCreateProgram();
        // The generated halves are compiled for this program; a shader object's half is its own.
        GLuint vertex = vertexShaderData ? 0 : CompileShader(GL_VERTEX_SHADER, D3D9VertexSource(key.vertex), "vertex");
        GLuint fragment =
            pixelShaderData ? 0 : CompileShader(GL_FRAGMENT_SHADER, D3D9FragmentSource(key.fragment), "fragment");
        bool ok = (vertexShaderData || vertex) && (pixelShaderData || fragment);
        if (ok) {
            glAttachShader(linked, vertexShaderData ? vertexShaderData->glName : vertex);
            glAttachShader(linked, pixelShaderData ? pixelShaderData->glName : fragment);
            if (vertexShaderData)
                D3D9BindShaderAttributes(linked, *vertexShaderData);
            else
                for (int location = 0; location < 16; ++location)
                    if (const char* name = D3D9AttributeName(location))
                        glBindAttribLocation(linked, (GLuint)location, name);
            glLinkProgram(linked);
            GLint status = GL_FALSE;
            glGetProgramiv(linked, GL_LINK_STATUS, &status);
            if (!status) {
                D3D9Fail("the GLSL program does not link, so its draws draw nothing: %s", D3D9LinkLog(linked).c_str());
                ok = false;
            }
        }
        if (vertex)
            glDeleteShader(vertex);
        if (fragment)
            glDeleteShader(fragment);
        if (!ok) {
            glDeleteProgram(linked);
            made.reset();
            programs[key] = nullptr;
            return nullptr;
        }
        made->name = linked;
        gl.Adopt(*made);
        if (vertexShaderData || pixelShaderData)
            D3D9AdoptShaderUniforms(linked, made->shaders, vertexShaderData, pixelShaderData);
        D3D9GLProgram* result = made.get();
        programs[key] = std::move(made);
        return result;
    }

    // GL shaders of shader objects that are gone: the programs they were linked into go too.
    void ForgetShaders(const std::vector<unsigned>& dead)
    {
        auto gone = [&](unsigned name) { return name && std::find(dead.begin(), dead.end(), name) != dead.end(); };
        for (auto it = programs.begin(); it != programs.end();) {
            if (!gone(it->first.vertexShader) && !gone(it->first.pixelShader)) {
                ++it;
                continue;
            }
            if (it->second) {
                if (it->second.get() == currentProgram)
                    currentProgram = nullptr;
                glDeleteProgram(it->second->name);
            }
            it = programs.erase(it);
        }
        for (unsigned name : dead) {
            glDeleteShader(name);
            if (name == lastVertexShader)
                lastVertexShader = 0;
            if (name == lastPixelShader)
                lastPixelShader = 0;
        }
        gl.Forget(D3D9GLState::Program);
    }

    // The textures of the stages in use, each with its stage's sampler states. A pixel
    // shader samples any stage, whatever the stages' operations say.
    void BindTextures(bool forPixelShader)
    {
        int stages = forPixelShader ? (int)D3D9_STAGE_COUNT : D3D9ActiveStages(state);
        for (int i = 0; i < stages; ++i) {
            IDirect3DBaseTexture9* base = state.textures[i];
            if (base && base->GetType() == D3DRTYPE_TEXTURE) {
                auto* texture = static_cast<D3D9Texture*>(base);
                if (!texture->gpu.name)
                    continue;
                gl.BindTexture((unsigned)i, GL_TEXTURE_2D, texture->gpu.name);
                ApplySampler((unsigned)i, *texture, GL_TEXTURE_2D, GLLevels(*texture), state.sampler[i]);
                // What was drawn into an automatically mipmapped target reaches its levels.
                if (texture->levelsStale && boundColor != texture->levels[0].get()) {
                    gl.ActiveTexture((unsigned)i);
                    glGenerateMipmap(GL_TEXTURE_2D);
                    texture->levelsStale = false;
                }
            } else if (base && base->GetType() == D3DRTYPE_CUBETEXTURE) {
                auto* texture = static_cast<D3D9CubeTexture*>(base);
                if (!texture->gpu.name)
                    continue;
                gl.BindTexture((unsigned)i, GL_TEXTURE_CUBE_MAP, texture->gpu.name);
                ApplySampler((unsigned)i, *texture, GL_TEXTURE_CUBE_MAP, (UINT)texture->faces[0].size(),
                             state.sampler[i]);
            } else if (!base && forPixelShader) {
                // An empty sampler reads black, as Direct3D's does.
                gl.BindTexture((unsigned)i, GL_TEXTURE_2D, 0);
            }
        }
    }

    void SetAttributes(const D3D9DrawCall& call, const D3D9VertexLayout& layout)
    {
        GLuint buffer = call.vertexBuffer ? call.vertexBuffer->data.gpu.name : 0;
        uintptr_t base = call.vertexBuffer ? call.vertexOffset : (uintptr_t)call.vertexMemory;
        auto at = [&](int offset) { return (const void*)(base + (uintptr_t)offset); };
        GLsizei stride = (GLsizei)call.stride;
        uint32_t used = 0;
        auto attribute = [&](int location, int size, GLenum type, bool normalized, int offset) {
            gl.Attribute((unsigned)location, buffer, size, type, normalized, stride, at(offset));
            used |= 1u << location;
        };
        attribute(D3D9_ATTR_POSITION, layout.positionFloats, GL_FLOAT, false, layout.position);
        if (layout.normal >= 0)
            attribute(D3D9_ATTR_NORMAL, 3, GL_FLOAT, false, layout.normal);
        if (layout.diffuse >= 0)
            attribute(D3D9_ATTR_COLOR0, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.diffuse);
        if (layout.specular >= 0)
            attribute(D3D9_ATTR_COLOR1, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.specular);
        if (layout.pointSize >= 0)
            attribute(D3D9_ATTR_PSIZE, 1, GL_FLOAT, false, layout.pointSize);
        for (int set = 0; set < layout.texCount && set < 8; ++set)
            attribute(D3D9_ATTR_TEXCOORD0 + set, layout.texFloats[set], GL_FLOAT, false, layout.tex[set]);
        gl.KeepAttributes(used);
    }

    void ApplyRenderStates()
    {
        const auto& r = state.render;
        gl.Enable(GL_DEPTH_TEST, hasDepth && r[D3DRS_ZENABLE] != D3DZB_FALSE);
        gl.DepthFunc(CompareFunction(r[D3DRS_ZFUNC]));
        gl.DepthMask(r[D3DRS_ZWRITEENABLE] != 0);
        gl.PolygonMode(r[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                       : r[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                : GL_FILL);
        gl.ShadeModel(r[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        gl.Enable(GL_BLEND, r[D3DRS_ALPHABLENDENABLE] != 0);
        if (r[D3DRS_ALPHABLENDENABLE]) {
            if (r[D3DRS_SEPARATEALPHABLENDENABLE]) {
                gl.BlendFunc(BlendFactor(r[D3DRS_SRCBLEND]), BlendFactor(r[D3DRS_DESTBLEND]),
                             BlendFactor(r[D3DRS_SRCBLENDALPHA]), BlendFactor(r[D3DRS_DESTBLENDALPHA]));
                gl.BlendEquation(BlendEquation(r[D3DRS_BLENDOP]), BlendEquation(r[D3DRS_BLENDOPALPHA]));
            } else {
                GLenum src = BlendFactor(r[D3DRS_SRCBLEND]), dst = BlendFactor(r[D3DRS_DESTBLEND]);
                gl.BlendFunc(src, dst, src, dst);
                GLenum op = BlendEquation(r[D3DRS_BLENDOP]);
                gl.BlendEquation(op, op);
            }
            float factor[4];
            ColorFloats(r[D3DRS_BLENDFACTOR], factor);
            gl.BlendColor(factor);
        }
        gl.Enable(GL_CULL_FACE, r[D3DRS_CULLMODE] != D3DCULL_NONE);
        if (r[D3DRS_CULLMODE] != D3DCULL_NONE)
            gl.CullFace(r[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
        gl.Enable(GL_DITHER, r[D3DRS_DITHERENABLE] != 0);
        // Off, every sample of a pixel takes the pixel's one value: edges come out hard.
        gl.Enable(GL_MULTISAMPLE, r[D3DRS_MULTISAMPLEANTIALIAS] != 0);
        gl.ColorMask(r[D3DRS_COLORWRITEENABLE]);
        gl.Enable(GL_STENCIL_TEST, r[D3DRS_STENCILENABLE] != 0);
        if (r[D3DRS_STENCILENABLE]) {
            gl.StencilFunc(CompareFunction(r[D3DRS_STENCILFUNC]), (GLint)r[D3DRS_STENCILREF], r[D3DRS_STENCILMASK]);
            gl.StencilOp(StencilOp(r[D3DRS_STENCILFAIL]), StencilOp(r[D3DRS_STENCILZFAIL]),
                         StencilOp(r[D3DRS_STENCILPASS]));
            gl.StencilMask(r[D3DRS_STENCILWRITEMASK]);
        }
        // The constant bias moves depth in the vertex half; the slope part is GL's own.
        float slope = AsFloat(r[D3DRS_SLOPESCALEDEPTHBIAS]);
        bool sloped = slope != 0.0f;
        gl.Enable(GL_POLYGON_OFFSET_FILL, sloped);
        gl.Enable(GL_POLYGON_OFFSET_LINE, sloped);
        gl.Enable(GL_POLYGON_OFFSET_POINT, sloped);
        if (sloped)
            gl.PolygonOffset(slope, 0.0f);
    }

    void ApplySampler(unsigned unit, D3D9TextureStore& texture, GLenum target, UINT levels,
                      const std::array<DWORD, D3D9_SAMPLERSTATE_COUNT>& s)
    {
        if (texture.samplerApplied && texture.appliedSampler == s)
            return;
        gl.ActiveTexture(unit);
        texture.samplerApplied = true;
        texture.appliedSampler = s;
        glTexParameteri(target, GL_TEXTURE_WRAP_S, (GLint)AddressMode(s[D3DSAMP_ADDRESSU]));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, (GLint)AddressMode(s[D3DSAMP_ADDRESSV]));
        if (target == GL_TEXTURE_CUBE_MAP)
            glTexParameteri(target, GL_TEXTURE_WRAP_R, (GLint)AddressMode(s[D3DSAMP_ADDRESSW]));
        float border[4];
        ColorFloats(s[D3DSAMP_BORDERCOLOR], border);
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
        bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLint minFilter;
        // With a single level there is nothing to choose between: plain filtering spares
        // the rasteriser the level-of-detail work and samples the same texels.
        DWORD mipFilter = levels <= 1 ? (DWORD)D3DTEXF_NONE : s[D3DSAMP_MIPFILTER];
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
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
        // Without mipmapping Direct3D samples level 0, whatever the largest level allowed.
        GLint baseLevel = mipFilter == D3DTEXF_NONE ? 0 : (GLint)std::min<UINT>(s[D3DSAMP_MAXMIPLEVEL], levels - 1);
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, baseLevel);
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, AsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
        if (anisotropic) {
            float amount = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC ? (float)std::max<DWORD>(1, s[D3DSAMP_MAXANISOTROPY])
                                                                       : 1.0f;
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
        }
    }

    // Levels GL holds: the ones made, or the whole chain when GL generates them.
    static UINT GLLevels(const D3D9Texture& texture)
    {
        return (texture.usage & D3DUSAGE_AUTOGENMIPMAP) ? texture.chainLevels : (UINT)texture.levels.size();
    }

    struct ProgramKey {
        // GL shaders of the shader objects set; 0 for a generated half.
        unsigned vertexShader = 0;
        unsigned pixelShader = 0;
        D3D9VertexKey vertex{};
        D3D9FragmentKey fragment{};

        bool operator<(const ProgramKey& o) const
        {
            if (vertex < o.vertex || o.vertex < vertex)
                return vertex < o.vertex;
            if (fragment < o.fragment || o.fragment < fragment)
                return fragment < o.fragment;
            if (vertexShader != o.vertexShader)
                return vertexShader < o.vertexShader;
            return pixelShader < o.pixelShader;
        }
    };

    // Drops what the shadow knows of GL, so that the next draw sends everything.
    void ForgetState()
    {
        gl.Forget(D3D9GLState::All);
        renderStatesDirty = stagesDirty = transformsDirty = lightsDirty = viewportDirty = true;
        shapeChanged = true;
        currentProgram = nullptr;
    }

    D3D9GLState gl;
    std::array<uint64_t, GroupCount> groupVersion{{1, 1, 1, 1}};
    D3D9UniformBlock values;
    D3DMATRIX worldView{};
    D3DMATRIX projection{};
    bool normalStale = false;
    bool combinedStale = false;
    std::map<ProgramKey, std::unique_ptr<D3D9GLProgram>> programs;
    D3D9GLProgram* currentProgram = nullptr;
    unsigned lastVertexShader = 0;
    unsigned lastPixelShader = 0;
    // The projection's remap to the target (x shift, y scale, y shift), for vertex shaders.
    std::array<float, 3> clipRemap{{0.0f, -1.0f, 0.0f}};
    DWORD lastShapeFvf = 0;
    D3DPRIMITIVETYPE lastShapeType = D3DPT_TRIANGLELIST;
    bool shapeChanged = true;
    const std::thread::id renderThread;
    SDL_Window* sdlWindow = nullptr;
    SDL_GLContext context = nullptr;
    bool fullScreen = false;
    // The window's place before full screen, and whether we covered the display ourselves.
    SDL_Rect windowedRect{};
    bool coveredByHand = false;
    bool anisotropic = false;
    bool reportedGLError = false;
    GLuint drawFbo = 0;
    GLuint readFbo = 0;
    GLuint frontFbo = 0;
    GLuint backColor = 0;
    GLuint backDepth = 0;
    GLuint frontColor = 0;
    D3D9Surface* boundColor = nullptr;
    D3D9Surface* boundDepth = nullptr;
    bool targetComplete = false;
    // The back buffer is the window (sizes match); the bound target is the window; the
    // last Present showed the window's own back buffer.
    bool direct = false;
    bool windowTarget = false;
    bool presentedDirect = false;
    int windowDepthBits = 0;
    int windowStencilBits = 0;
    int windowAlphaBits = 0;
    bool hasDepth = false;
    UINT targetWidth = 0;
    UINT targetHeight = 0;
};

} // namespace

IDirect3DDevice9* D3D9CreateGLDevice(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                     DWORD behaviorFlags, D3DPRESENT_PARAMETERS& parameters, HRESULT& result)
{
    auto* device = new D3D9GLDevice(direct3d, adapter, type, focusWindow, behaviorFlags, parameters);
    // Initialise runs after construction because virtual methods called from a base constructor
    // would not reach this class. It reports through result, so the caller can pass on the exact
    // failure.
    result = device->Initialise();
    if (FAILED(result)) {
        // Gives up the only reference, which destroys the half-built device through the same path
        // as a finished one.
        device->Release();
        return nullptr;
    }
    // The caller's structure receives the parameters the device actually holds, as Direct3D
    // callers expect after creation.
    parameters = device->PresentParameters();
    return device;
}

uint64_t D3D9GLCallsSent(IDirect3DDevice9* device)
{
    auto* gl = dynamic_cast<D3D9GLDevice*>(device);
    return gl ? gl->CallsSent() : 0;
}
