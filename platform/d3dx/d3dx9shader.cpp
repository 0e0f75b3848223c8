/*
 * Answers which shader profile a device supports and turns down requests to assemble or compile
 * shader code. The profile queries read the device's caps and search a table for the best entry
 * the reported version covers. The assemble and compile functions ignore their source, macros and
 * flags; they differ only in the words they pass to Refuse, which clears the outputs, reports the
 * text and returns the failure.
 */
#include "platform/d3dx/d3dx9shader.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Profile {
    DWORD version;
    const char* name;
};

// Ordered from highest to lowest, because BestProfile returns the first entry that fits.
const Profile kVertexProfiles[] = {
    {D3DVS_VERSION(3, 0), "vs_3_0"},
    {D3DVS_VERSION(2, 0), "vs_2_0"},
    {D3DVS_VERSION(1, 1), "vs_1_1"},
};

const Profile kPixelProfiles[] = {
    {D3DPS_VERSION(3, 0), "ps_3_0"},
    {D3DPS_VERSION(2, 0), "ps_2_0"},
    {D3DPS_VERSION(1, 4), "ps_1_4"},
    {D3DPS_VERSION(1, 3), "ps_1_3"},
    {D3DPS_VERSION(1, 2), "ps_1_2"},
    {D3DPS_VERSION(1, 1), "ps_1_1"},
};

// Takes the first entry of the same kind whose version is not above the device's. Pixel version
// 1.4 has low bits 0x0104, below 0x0300 and 0x0200, so it passes over two entries and gives
// "ps_1_4". A version of 0 lacks the kind bits, matches nothing and gives null.
template <size_t N>
LPCSTR BestProfile(const Profile (&profiles)[N], DWORD version)
{
    // The major and minor numbers sit in the low 16 bits; the top bits name the kind.
    for (const Profile& profile : profiles)
        if ((version & 0xFFFF) >= (profile.version & 0xFFFF) && (version & 0xFFFF0000u) == (profile.version & 0xFFFF0000u))
            return profile.name;
    return nullptr;
}

} // namespace

LPCSTR D3DXGetVertexShaderProfile(IDirect3DDevice9* device)
{
    D3DCAPS9 caps;
    // Zeroed so that a version the device leaves unset reads as no shader support.
    std::memset(&caps, 0, sizeof(caps));
    if (!device || FAILED(device->GetDeviceCaps(&caps)))
        return nullptr;
    return BestProfile(kVertexProfiles, caps.VertexShaderVersion);
}

LPCSTR D3DXGetPixelShaderProfile(IDirect3DDevice9* device)
{
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    if (!device || FAILED(device->GetDeviceCaps(&caps)))
        return nullptr;
    return BestProfile(kPixelProfiles, caps.PixelShaderVersion);
}

namespace {

// One refusal: the text on stderr and in the caller's error buffer.
HRESULT Refuse(const char* what, ID3DXBuffer** shader, ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    if (shader)
        *shader = nullptr;
    if (constants)
        *constants = nullptr;
    // what opens the sentence, so callers pass a noun phrase such as "HLSL".
    std::string text = std::string(what) +
                       " is refused: this device runs no Direct3D shader code; draw with an effect file of GLSL "
                       "programs instead";
    std::fprintf(stderr, "d3dx: %s\n", text.c_str());
    if (errors) {
        *errors = nullptr;
        // The extra byte carries the terminator, so the caller can read the buffer as a C string.
        // Failing to allocate it does not change the result.
        if (SUCCEEDED(D3DXCreateBuffer((DWORD)text.size() + 1, errors)))
            std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
    }
    return E_FAIL;
}

} // namespace

HRESULT D3DXAssembleShader(LPCSTR, UINT, const D3DXMACRO*, ID3DXInclude*, DWORD, ID3DXBuffer** shader,
                           ID3DXBuffer** errors)
{
    return Refuse("shader assembly", shader, errors, nullptr);
}

HRESULT D3DXAssembleShaderFromFileA(LPCSTR file, const D3DXMACRO*, ID3DXInclude*, DWORD, ID3DXBuffer** shader,
                                    ID3DXBuffer** errors)
{
    // A null name is replaced first, since appending a null pointer to a std::string is undefined.
    // The file itself is not opened.
    std::string what = std::string("shader assembly from \"") + (file ? file : "") + "\"";
    return Refuse(what.c_str(), shader, errors, nullptr);
}

HRESULT D3DXAssembleShaderFromResourceA(HMODULE, LPCSTR, const D3DXMACRO*, ID3DXInclude*, DWORD,
                                        ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    return Refuse("shader assembly from a resource", shader, errors, nullptr);
}

HRESULT D3DXCompileShader(LPCSTR, UINT, const D3DXMACRO*, ID3DXInclude*, LPCSTR, LPCSTR, DWORD, ID3DXBuffer** shader,
                          ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    // Compile calls also pass constants, so that the caller's table pointer is cleared along with
    // the shader.
    return Refuse("HLSL", shader, errors, constants);
}

HRESULT D3DXCompileShaderFromFileA(LPCSTR file, const D3DXMACRO*, ID3DXInclude*, LPCSTR, LPCSTR, DWORD,
                                   ID3DXBuffer** shader, ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    std::string what = std::string("HLSL from \"") + (file ? file : "") + "\"";
    return Refuse(what.c_str(), shader, errors, constants);
}

HRESULT D3DXCompileShaderFromResourceA(HMODULE, LPCSTR, const D3DXMACRO*, ID3DXInclude*, LPCSTR, LPCSTR, DWORD,
                                       ID3DXBuffer** shader, ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    return Refuse("HLSL from a resource", shader, errors, constants);
}
