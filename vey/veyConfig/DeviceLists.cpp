/*
 * Turns raw device answers into the text and numbers behind the tool's lists, with no state kept
 * between calls. Mode filtering, mode text and the preferred choice belong together: the preferred
 * entry is found by comparing text, so it depends on the exact shape that the mode text is given.
 * Anti-aliasing choices come from a query the caller supplies, asked once for the depth format and
 * once for the back buffer. The capability report is built in one pass that gathers lines and two
 * flags, and ends with a verdict drawn from them.
 */
#include "vey/veyConfig/DeviceLists.h"

#include <cctype>
#include <cstdio>

namespace VEY {

// Position matters, since callers refer to a row by its index: inserting or reordering rows
// changes what an index already held means. Within a row the two formats differ at most in having
// alpha in place of unused bits.
std::vector<DisplayFormatEntry> BuildFormatTable()
{
    return {
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, "32-bit X8, X8"},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, "32-bit X8, A8"},
        {D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, "16-bit X1, X1"},
        {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, "16-bit X1, A1"},
        {D3DFMT_R5G6B5, D3DFMT_R5G6B5, "16-bit"},
    };
}

bool IsListedMode(const D3DDISPLAYMODE& mode, D3DFORMAT format)
{
    if (mode.Format != format || mode.RefreshRate < 60)
        return false;
    UINT w = mode.Width, h = mode.Height;
    // The first three sizes must match exactly, while the last test is a lower bound on both
    // sides: 1920 x 1200 passes, but 1920 x 1080 fails on its height.
    return (w == 800 && h == 600) || (w == 1024 && h == 768) || (w == 1280 && h == 1024) || (w >= 1600 && h >= 1200);
}

std::string ModeText(const D3DDISPLAYMODE& mode)
{
    char text[64];
    // PreferredResolution searches for this same pattern, so a change to the separators or the
    // suffix must be made there too.
    std::snprintf(text, sizeof(text), "%dx%d@%dhz", (int)mode.Width, (int)mode.Height, (int)mode.RefreshRate);
    return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    // The casts keep characters above 127 from reaching tolower as negative values, which is
    // undefined. An empty prefix skips the loop and matches every text.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower((unsigned char)text[i]) != std::tolower((unsigned char)prefix[i]))
            return false;
    return true;
}

int FindPrefixNoCase(const std::vector<std::string>& texts, const std::string& prefix)
{
    for (size_t i = 0; i < texts.size(); ++i)
        if (StartsWithNoCase(texts[i], prefix))
            return (int)i;
    return -1;
}

int PreferredResolution(const std::vector<std::string>& texts)
{
    static const char* const kPreferred[] = {"1024x768@85hz", "1024x768@75hz", "1024x768@60hz",
                                             "800x600@85hz",  "800x600@75hz",  "800x600@60hz"};
    // Preference is the outer loop, so it outranks list position: with "800x600@60hz" at 0 and
    // "1024x768@60hz" at 1, the result is 1.
    for (const char* mode : kPreferred) {
        int found = FindPrefixNoCase(texts, mode);
        if (found >= 0)
            return found;
    }
    // An empty list also gives 0, so the result does not prove that an entry exists.
    return 0;
}

std::vector<AntiAliasChoice> BuildAntiAliasChoices(const MultiSampleQuery& query, D3DFORMAT depthFormat,
                                                   D3DFORMAT backBufferFormat)
{
    std::vector<AntiAliasChoice> choices;
    if (depthFormat == D3DFMT_UNKNOWN)
        return choices;
    char text[64];
    DWORD depthLevels = 0, backLevels = 0;
    // Each quality of the non-maskable type is a choice of its own.
    if (query(D3DMULTISAMPLE_NONMASKABLE, depthFormat, depthLevels) &&
        query(D3DMULTISAMPLE_NONMASKABLE, backBufferFormat, backLevels)) {
        // The smaller count is the limit both surfaces share. With 4 depth levels and 2 back
        // buffer levels, the loop adds choices 1 and 2, which stand for qualities 0 and 1; a count
        // of 0 adds none.
        DWORD both = depthLevels < backLevels ? depthLevels : backLevels;
        for (DWORD i = 1; i <= both; ++i) {
            std::snprintf(text, sizeof(text), "%dX NonMasking", (int)i);
            choices.push_back({{(INT)i, (INT)i, (INT)D3DMULTISAMPLE_NONMASKABLE}, text});
        }
    }
    for (int type = 2; type <= 16; ++type) {
        // Cleared for each type so that counts from the previous one cannot carry over if the
        // query succeeds without setting them.
        depthLevels = backLevels = 0;
        if (!query((D3DMULTISAMPLE_TYPE)type, depthFormat, depthLevels) ||
            !query((D3DMULTISAMPLE_TYPE)type, backBufferFormat, backLevels))
            continue;
        // The game asks for the highest quality of the first count; both surfaces must have it.
        DWORD both = depthLevels < backLevels ? depthLevels : backLevels;
        // Quality is asked for as the first count minus one, so a count of 0 would name no valid
        // quality.
        if (both == 0)
            continue;
        std::snprintf(text, sizeof(text), "%d%s", type, " Samples");
        // Unlike the non-maskable case, each type gives one choice. Type 4 with 3 depth and 5 back
        // buffer levels is stored as {3, 5, 4}, shown as "4 Samples" and used with quality 2.
        choices.push_back({{(INT)both, (INT)backLevels, type}, text});
    }
    return choices;
}

// Starts from a report that meets requirements and has no pure device. Only the point size and
// square texture checks can clear the first flag; the other capabilities just add lines.
CapsReport BuildCapsReport(const D3DCAPS9& caps)
{
    CapsReport report;
    auto add = [&](const char* line) { report.lines.push_back(line); };
    auto addf = [&](const char* format, auto... values) {
        char line[1024];
        std::snprintf(line, sizeof(line), format, values...);
        report.lines.push_back(line);
    };
    auto when = [&](bool condition, const char* line) {
        if (condition)
            add(line);
    };

    // All bits set means no limit, and would print as -1 through the signed conversion below.
    if (caps.MaxActiveLights == 0xFFFFFFFFu)
        add("Maximum Active Lights: Unlimited");
    else
        addf("Maximum Active Lights: %d", (int)caps.MaxActiveLights);
    addf("Maximum Point Vertex size: %5.2f", (double)caps.MaxPointSize);
    // A size of exactly 1.0 counts as no point sprite support and fails the requirements.
    if (caps.MaxPointSize > 1.0f) {
        add("Device supports point sprites.");
    } else {
        add("Device does not support point sprites!");
        report.meetsRequirements = false;
    }
    addf("Maximum Texture Size: %dx%d", (int)caps.MaxTextureWidth, (int)caps.MaxTextureHeight);
    addf("Maximum Primatives in one call: %d", (int)caps.MaxPrimitiveCount);

    DWORD texture = caps.TextureCaps;
    if (texture & D3DPTEXTURECAPS_SQUAREONLY) {
        add("Fatal: Textures must always be square!");
        report.meetsRequirements = false;
    } else {
        add("Device supports non-square textures.");
    }
    when(texture & D3DPTEXTURECAPS_CUBEMAP, "Device supports Cube Mapping.");
    when(texture & D3DPTEXTURECAPS_VOLUMEMAP, "Device supports Volume Mapping");
    when(texture & D3DPTEXTURECAPS_ALPHA, "Alpha in texture pixels is supported.");
    when(texture & D3DPTEXTURECAPS_ALPHAPALETTE, "Device can draw alpha from texture palettes.");
    when(texture & D3DPTEXTURECAPS_CUBEMAP_POW2, "Cube texture maps dimensions must be powers of 2.");
    when(texture & D3DPTEXTURECAPS_MIPCUBEMAP, "Device supports mipmapped cube textures.");
    when(texture & D3DPTEXTURECAPS_MIPMAP, "Device supports mipmapped textures.");
    when(texture & D3DPTEXTURECAPS_MIPVOLUMEMAP, "Device supports mipmapped volume textures.");
    when(texture & D3DPTEXTURECAPS_PERSPECTIVE, "Perspective correction texturing is supported.");

    DWORD device = caps.DevCaps;
    when(device & D3DDEVCAPS_NPATCHES, "Device supports N Patches.");
    // Missing hardware transform or rasterization is reported but does not fail the device.
    add(device & D3DDEVCAPS_HWTRANSFORMANDLIGHT ? "Device supports hardware TNL." : "Device doesn't support Hardware TNL.");
    add(device & D3DDEVCAPS_HWRASTERIZATION ? "Hardware acceleration." : "Device doesn't support hardware acceleration.");
    if (device & D3DDEVCAPS_PUREDEVICE) {
        add("Supports pure device.");
        report.pureDevice = true;
    }

    DWORD shade = caps.ShadeCaps;
    when(shade & D3DPSHADECAPS_ALPHAGOURAUDBLEND, "Supports alpha component for Gouraud-blended transparency.");
    when(shade & D3DPSHADECAPS_COLORGOURAUDRGB, "Device supports Gouraud shading.");
    when(shade & D3DPSHADECAPS_FOGGOURAUD, "Device supports Gouraud shading of fog.");
    when(shade & D3DPSHADECAPS_SPECULARGOURAUDRGB, "Supports Gouraud shading of specular highlights.");

    DWORD vertex = caps.VertexProcessingCaps;
    when(vertex & D3DVTXPCAPS_DIRECTIONALLIGHTS, "Device supports directional lights.");
    when(vertex & D3DVTXPCAPS_LOCALVIEWER, "Device supports local viewer.");
    when(vertex & D3DVTXPCAPS_MATERIALSOURCE7, "Device supports selectable vertex color sources.");
    when(vertex & D3DVTXPCAPS_POSITIONALLIGHTS, "Device supports positional lights.");
    when(vertex & D3DVTXPCAPS_TEXGEN, "Device can generate texture coordinates.");
    when(vertex & D3DVTXPCAPS_TWEENING, "Device supports vertex tweening.");

    // Has to follow every check that can clear the flag, or the verdict could contradict the lines
    // above it.
    add(report.meetsRequirements ? "This device meets all requirements." : "This device is missing one or more required features.");
    return report;
}

} // namespace VEY
