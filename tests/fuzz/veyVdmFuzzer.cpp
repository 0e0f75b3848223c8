// The VDM file reader on arbitrary bytes; what it accepts must animate, draw and save.
#include "tests/fuzz/veyFuzzEngine.h"
#include "tests/fuzz/veyFuzzFiles.h"
#include "vey/graphics/veyDynamicMesh.h"

#include <cstdlib>
#include <string>

using namespace VEY;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so one name serves the whole process and each accepted input saves over the one
    // before.
    static const std::string saved = Fuzz::OwnFileName("vdm");
    veyEngine* engine = Fuzz::Engine();
    veyDynamicMesh mesh(engine);
    if (!mesh.LoadFromMemory(data, size, "./", "fuzz"))
        return 0;
    // Plays animations 0, 1 and 2 without asking whether the mesh has them. The clock moves on
    // before the timer's Update, so Animate runs after time has passed.
    for (DWORD i = 0; i < 3; ++i) {
        mesh.PlayAnimation(i, 10 + i);
        Fuzz::FuzzClock() += 20;
        engine->GetTimer().Update();
        mesh.Animate(nullptr);
        mesh.Render(nullptr);
    }
    if (!mesh.Save(saved.c_str()))
        std::abort();
    // The saved file goes through the reader again and must give the same bone count.
    veyDynamicMesh again(engine);
    if (!again.Load(saved.c_str(), "./") || again.GetBoneCount() != mesh.GetBoneCount())
        std::abort();
    return 0;
}
