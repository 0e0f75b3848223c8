// The static-mesh file reader on arbitrary bytes; what it accepts must draw and save.
#include "tests/fuzz/veyFuzzEngine.h"
#include "tests/fuzz/veyFuzzFiles.h"
#include "vey/core/veyFiles.h"
#include "vey/graphics/veyStaticMesh.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace VEY;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string saved = Fuzz::OwnFileName("vsm");
    veyEngine* engine = Fuzz::Engine();
    veyStaticMesh mesh(engine);
    if (!mesh.LoadFromMemory(data, size, "./", "fuzz"))
        return 0;
    DWORD expected = 0;
    for (DWORD i = 0; i < mesh.GetPartCount(); ++i)
        expected += mesh.GetParts()[i].vertexCount;
    // Every part of an accepted file lies inside its buffers, so every draw succeeds.
    if (mesh.Render(nullptr) != expected)
        std::abort();
    if (!mesh.Save(saved.c_str()))
        std::abort();
    veyStaticMesh again(engine);
    if (!again.Load(saved.c_str(), "./") || again.GetVertexCount() != mesh.GetVertexCount() ||
        again.GetPartCount() != mesh.GetPartCount())
        std::abort();
    return 0;
}
