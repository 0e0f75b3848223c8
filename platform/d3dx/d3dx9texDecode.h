#pragma once
// The image readers behind the texture loads: JPEG through libjpeg-turbo, PNG through
// libpng, BMP and TGA by readers of our own (every form of both that writers produce).
// A header is read and bounded first, so that no file makes us allocate more than it
// could describe; the pixels are decoded only after the caller accepts the size.
#include "platform/d3dx/d3dx9tex.h"

#include <string>
#include <vector>

namespace D3DXDecode {

// Larger sides are refused by every reader, whatever the device.
constexpr UINT MaxImageSide = 16384;

// Pixels as 0xAARRGGBB, rows top-down.
struct Image {
    UINT width = 0;
    UINT height = 0;
    std::vector<D3DCOLOR> pixels;

    D3DCOLOR At(UINT x, UINT y) const { return pixels[(size_t)y * width + x]; }
};

// What the header says: size, the format that keeps every channel the file has (alpha
// from a transparent colour too), and which reader decodes it.
struct Header {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
};

// False with the reason when the data is no image we read or its size is out of bounds.
bool ReadHeader(const BYTE* data, size_t size, Header& out, std::string& error);
// Decodes an image whose header ReadHeader accepted. A damaged file that still decodes
// whole succeeds with the decoder's complaint in warning.
bool Decode(const BYTE* data, size_t size, const Header& header, Image& out, std::string& error,
            std::string& warning);

} // namespace D3DXDecode
