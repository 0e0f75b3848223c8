// Loading a 100,352-triangle .x text file as veyMesh does it (parse, joined mesh, clone to
// the mesh vertex, welded adjacency, normals, attribute sort), against Assimp importing the
// same file with the steps that match (identical vertices joined, smooth normals, faces
// sorted by type). Rounds alternate; the last line is engine speed / Assimp speed.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"
#include "tests/support/veyTestSupport.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// 224 x 224 quads make 100,352 triangles on 225 x 225 = 50,625 vertices, few enough for 16-bit
// indices, which the mesh calls below use as they do not ask for 32-bit ones.
constexpr int kQuads = 224;
// Odd, so that index kRounds / 2, here 3 of 0 to 6, is the true middle after sorting.
constexpr int kRounds = 7;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A rippled grid of kQuads x kQuads quads in four materials striped across it.
std::string GridText()
{
    const int side = kQuads + 1;
    std::string text = "xof 0303txt 0032\nMesh Grid {\n";
    char line[128];
    std::snprintf(line, sizeof line, " %d;\n", side * side);
    text += line;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // In the .x text format a comma separates list entries and a semicolon closes the
            // list, so just the last vertex ends in ";;". The other lists below follow the same
            // rule.
            std::snprintf(line, sizeof line, " %.6f;%.6f;%.6f;%s\n", x * 0.1f, std::sin(x * 0.3f) * std::cos(y * 0.2f),
                          y * 0.1f, (x == side - 1 && y == side - 1) ? ";" : ",");
            text += line;
        }
    const int faces = kQuads * kQuads * 2;
    std::snprintf(line, sizeof line, " %d;\n", faces);
    text += line;
    for (int y = 0; y < kQuads; ++y)
        for (int x = 0; x < kQuads; ++x) {
            // a and b are neighbours in one row, c and d lie below them in the next. The first
            // quad has a=0, b=1, c=225 and d=226, which gives triangles 0,225,1 and 1,225,226:
            // they share the edge 1-225 and wind the same way, so their normals agree.
            const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            const bool last = x == kQuads - 1 && y == kQuads - 1;
            std::snprintf(line, sizeof line, " 3;%d,%d,%d;,\n 3;%d,%d,%d;%s\n", a, c, b, b, c, d, last ? ";" : ",");
            text += line;
        }
    text += " MeshTextureCoords {\n";
    std::snprintf(line, sizeof line, "  %d;\n", side * side);
    text += line;
    for (int i = 0; i < side * side; ++i) {
        // Column and row of vertex i, scaled to 0 to 1: i=224 ends the first row at 1, 0, and
        // i=225 starts the second at 0, 0.0045.
        std::snprintf(line, sizeof line, "  %.4f;%.4f;%s\n", (i % side) / (float)kQuads, (i / side) / (float)kQuads,
                      i == side * side - 1 ? ";" : ",");
        text += line;
    }
    text += " }\n MeshMaterialList {\n  4;\n";
    std::snprintf(line, sizeof line, "  %d;\n", faces);
    text += line;
    for (int f = 0; f < faces; ++f) {
        // f / 2 is the quad, so both of its triangles get the same material. Each row has 224
        // quads, a multiple of 4, so each starts again at material 0 and the stripes run straight
        // down the grid.
        std::snprintf(line, sizeof line, "  %d%s\n", (f / 2) % 4, f == faces - 1 ? ";" : ",");
        text += line;
    }
    // The number of materials must match the 4 written at the head of the list.
    for (int m = 0; m < 4; ++m)
        text += "  Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n";
    text += " }\n}\n";
    return text;
}

} // namespace

int main()
{
    VEY::Test::ScopedTempDir folder;
    const std::string text = GridText();
    FILE* file = std::fopen("grid.x", "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        std::fprintf(stderr, "cannot write grid.x\n");
        return 1;
    }
    std::fclose(file);

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* device = nullptr;
    // A NULLREF device renders nothing and gets no window here; it is needed only to create the
    // meshes.
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                         &parameters, &device))) {
        std::fprintf(stderr, "no recording device\n");
        return 1;
    }

    // Times in seconds. Neighbouring phases share a clock reading, so the four parts add up to the
    // total.
    struct Phases {
        double load, weld, normals, sort, total;
    };
    // One engine round: the steps veyMesh takes; false when something did not load as it must.
    auto engineRound = [&](Phases& out, DWORD& faces) {
        const Clock::time_point start = Clock::now();
        ID3DXMesh* loaded = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD materialCount = 0;
        if (FAILED(D3DXLoadMeshFromXA("grid.x", D3DXMESH_MANAGED, device, nullptr, &materials, nullptr, &materialCount,
                                      &loaded))) {
            std::fprintf(stderr, "grid.x did not load\n");
            return false;
        }
        materials->Release();
        ID3DXMesh* mesh = nullptr;
        // The file carries no normals, so the clone's format adds room for them, which
        // D3DXComputeNormals needs below. The clone is a mesh of its own, and the loaded one can
        // go at once.
        loaded->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, device, &mesh);
        loaded->Release();
        const Clock::time_point parsed = Clock::now();
        // One entry for each edge, three to a face.
        std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
        // The weld distance of 0.01 is well below the grid's spacing of 0.1, so no two separate
        // grid points are joined.
        mesh->GenerateAdjacency(0.01f, adjacency.data());
        const Clock::time_point welded = Clock::now();
        D3DXComputeNormals(mesh, adjacency.data());
        const Clock::time_point normals = Clock::now();
        mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), nullptr, nullptr, nullptr);
        // Last clock reading of the round; the checks and the release below are not timed.
        const Clock::time_point sorted = Clock::now();
        faces = mesh->GetNumFaces();
        DWORD ranges = 0;
        // Without a table to fill, the call only reports the number of ranges.
        mesh->GetAttributeTable(nullptr, &ranges);
        mesh->Release();
        // Before sorting, the material changes with every quad. Sorting gathers the faces of each
        // material into one run, so four materials must leave exactly four ranges.
        if (ranges != 4) {
            std::fprintf(stderr, "expected 4 attribute ranges, got %u\n", ranges);
            return false;
        }
        out = Phases{Seconds(start, parsed), Seconds(parsed, welded), Seconds(welded, normals), Seconds(normals, sorted),
                     Seconds(start, sorted)};
        return true;
    };
    auto referenceRound = [&](double& seconds, unsigned& faces) {
        const Clock::time_point start = Clock::now();
        const aiScene* scene =
            aiImportFile("grid.x", aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals | aiProcess_SortByPType);
        // Read before the result is checked, so that counting faces and releasing the scene stay
        // out of the time.
        seconds = Seconds(start, Clock::now());
        if (!scene) {
            std::fprintf(stderr, "Assimp did not import grid.x: %s\n", aiGetErrorString());
            return false;
        }
        faces = 0;
        // An Assimp mesh has a single material, so the grid may arrive in several meshes and their
        // faces are added up.
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            faces += scene->mMeshes[m]->mNumFaces;
        aiReleaseImport(scene);
        return true;
    };

    std::vector<Phases> engine;
    std::vector<double> reference;
    DWORD faces = 0;
    unsigned referenceFaces = 0;
    for (int round = 0; round < kRounds; ++round) {
        Phases phases{};
        double seconds = 0.0;
        // Which path goes first alternates too, so neither always runs on a warm cache.
        const bool engineFirst = round % 2 == 0;
        // Rounds 0, 2, 4 and 6 run the engine first; 1, 3 and 5 run Assimp first.
        if (engineFirst && !engineRound(phases, faces))
            return 1;
        if (!referenceRound(seconds, referenceFaces))
            return 1;
        if (!engineFirst && !engineRound(phases, faces))
            return 1;
        engine.push_back(phases);
        reference.push_back(seconds);
    }
    // Times compare fairly only if both read the same number of triangles.
    if (referenceFaces != faces) {
        std::fprintf(stderr, "Assimp read %u triangles, the engine %u\n", referenceFaces, faces);
        return 1;
    }
    // Medians: a noisy machine spoils single rounds, not the middle one.
    std::sort(engine.begin(), engine.end(), [](const Phases& a, const Phases& b) { return a.total < b.total; });
    std::sort(reference.begin(), reference.end());
    // The middle round by total time. Its phases are printed together, so they add up to the
    // printed total, which separate medians for each phase might not.
    const Phases& middle = engine[kRounds / 2];
    const double referenceTime = reference[kRounds / 2];
    std::printf("%u triangles, %.1f MB of text, median of %d alternating rounds\n", faces, text.size() / 1e6,
                kRounds);
    std::printf("  parse and build   %8.1f ms\n", middle.load * 1e3);
    std::printf("  weld (adjacency)  %8.1f ms\n", middle.weld * 1e3);
    std::printf("  normals           %8.1f ms\n", middle.normals * 1e3);
    std::printf("  attribute sort    %8.1f ms\n", middle.sort * 1e3);
    std::printf("  engine total      %8.1f ms: %.0f triangles per second\n", middle.total * 1e3, faces / middle.total);
    std::printf("  Assimp            %8.1f ms: %.0f triangles per second\n", referenceTime * 1e3,
                faces / referenceTime);
    // The rounds have already released their meshes, so the device goes now, before the Direct3D
    // object that created it.
    device->Release();
    d3d->Release();
    // Assimp's time over the engine's: 200 ms against 100 ms gives 2.00, so above 1 the engine is
    // the faster.
    std::printf("ratio: %.2f\n", referenceTime / middle.total);
    return 0;
}
