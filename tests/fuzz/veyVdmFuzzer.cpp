// The VDM file reader on arbitrary bytes; what it accepts must animate, draw and save.
#include "tests/fuzz/veyFuzzEngine.h"
#include "vey/graphics/veyDynamicMesh.h"

#include <cstdlib>

using namespace VEY;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veyEngine* engine = Fuzz::Engine();
    veyDynamicMesh mesh(engine);
    if (!mesh.LoadFromMemory(data, size, "./", "fuzz"))
        return 0;
    // Numbers 0 to 2 are played whether or not the file has that many animations. The clock moves
    // between choosing and animating, so each pass sees time go by.
    for (DWORD i = 0; i < 3; ++i) {
        mesh.PlayAnimation(i, 10 + i);
        Fuzz::FuzzClock() += 20;
        engine->GetTimer().Update();
        mesh.Animate(nullptr);
        mesh.Render(nullptr);
    }
    if (!mesh.Save("fuzz.vdm"))
        std::abort();
    // What was saved must load again with the same number of bones.
    veyDynamicMesh again(engine);
    if (!again.Load("fuzz.vdm", "./") || again.GetBoneCount() != mesh.GetBoneCount())
        std::abort();
    return 0;
}
