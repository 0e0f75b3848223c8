// The OBJ importer on arbitrary text; what it imports must draw.
#include "tests/fuzz/veyFuzzEngine.h"
#include "vey/graphics/veyStaticMesh.h"

#include <cstdlib>

using namespace VEY;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veyStaticMesh mesh(Fuzz::Engine());
    if (!mesh.ImportObjFromMemory((const char*)data, size))
        return 0;
    if (mesh.Render(nullptr) != mesh.GetParts()[0].vertexCount)
        std::abort();
    return 0;
}
