#pragma once
// What the configuration tool's lists hold, worked out from what the device says: the
// colour formats it offers, the display modes it lists and prefers, the anti-aliasing
// modes and the capability report with the game's requirements. No device calls here.
#include "platform/d3d9/d3d9types.h"

#include <functional>
#include <string>
#include <vector>

namespace VEY {

// One entry of the format list: the display format and the back buffer presented on it.
struct DisplayFormatEntry {
    D3DFORMAT adapterFormat;
    D3DFORMAT backBufferFormat;
    const char* label;
};

// In list order; an entry's item data is its index here.
std::vector<DisplayFormatEntry> BuildFormatTable();

// A mode the resolution list offers for the format: at least 60 Hz, and 800 x 600,
// 1024 x 768, 1280 x 1024 or at least 1600 x 1200.
bool IsListedMode(const D3DDISPLAYMODE& mode, D3DFORMAT format);
// "1024x768@85hz".
std::string ModeText(const D3DDISPLAYMODE& mode);
// The list index to offer first: 1024 x 768, then 800 x 600, each at 85, 75 or 60 Hz; 0
// when none of them is listed.
int PreferredResolution(const std::vector<std::string>& texts);

bool StartsWithNoCase(const std::string& text, const std::string& prefix);
// The first text that begins with the prefix, -1 when none does.
int FindPrefixNoCase(const std::vector<std::string>& texts, const std::string& prefix);

// One anti-aliasing choice as ./vey.cfg keeps it: Samples = type, Quality1 = first,
// Quality2 = second. The game asks for type with quality first - 1.
struct AntiAliasEntry {
    INT first;
    INT second;
    INT type;
};

struct AntiAliasChoice {
    AntiAliasEntry entry;
    std::string text;
};

// How many quality levels a multisample type has on a surface format: false when the
// device does not take the type at all.
typedef std::function<bool(D3DMULTISAMPLE_TYPE type, D3DFORMAT surface, DWORD& levels)> MultiSampleQuery;

// The choices for a device whose depth buffer has `depthFormat` and whose back buffer has
// `backBufferFormat`. Only qualities both surfaces have are offered, so that each choice
// is one the device can be created with; D3DFMT_UNKNOWN as the depth format offers none.
std::vector<AntiAliasChoice> BuildAntiAliasChoices(const MultiSampleQuery& query, D3DFORMAT depthFormat,
                                                   D3DFORMAT backBufferFormat);

struct CapsReport {
    std::vector<std::string> lines;
    bool meetsRequirements = true;
    bool pureDevice = false;
};

// The capability report of a device; the game needs point sprites larger than one pixel
// and textures that need not be square.
CapsReport BuildCapsReport(const D3DCAPS9& caps);

} // namespace VEY
