// The 3DS importer on arbitrary bytes; what it imports must draw.
#include "tests/fuzz/veyFuzzEngine.h"
#include "vey/graphics/veyStaticMesh.h"

#include <cstdlib>

using namespace VEY;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veyStaticMesh mesh(Fuzz::Engine());
    if (!mesh.Import3dsFromMemory(data, size, "./"))
        return 0;
    DWORD expected = 0;
    for (DWORD i = 0; i < mesh.GetPartCount(); ++i)
        expected += mesh.GetParts()[i].vertexCount;
    if (mesh.Render(nullptr) != expected)
        std::abort();
    return 0;
}
