// The OBJ importer: positions, normals, texture coordinates, material names and faces of
// any number of corners in each of the format's four forms.
#include "vey/graphics/veyStaticMesh.h"

#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/core/veyFiles.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace VEY {

namespace {

// Lines are taken at most this many characters at a time; the rest of a longer line is
// read as a further line.
constexpr size_t kLineCharacters = 254;

// Comparing characters directly also works for negative char values, which the library's isspace
// does not accept.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The next whitespace-separated word from p, which moves past it.
std::string NextWord(const char*& p)
{
    // Both loops stop at the terminating zero, so at the end of a line the result is an empty
    // string and p stays on the zero.
    while (*p && IsSpace(*p))
        ++p;
    const char* start = p;
    while (*p && !IsSpace(*p))
        ++p;
    return std::string(start, p);
}

// Up to count floats after the first word; those not given stay 0.
void ReadFloats(const char* p, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        float value = std::strtof(p, &end);
        // strtof leaves end at p when it finds no number, so reading stops at the first word that
        // is not one: "1.5 x 2" sets only the first value.
        if (end == p)
            return;
        out[i] = value;
        p = end;
    }
}

// The position number of each corner, whichever of the forms v, v/vt, v//vn and v/vt/vn it
// takes; reading stops at the first word that does not start with a number.
void ReadFaceCorners(const char* p, std::vector<long>& positions)
{
    positions.clear();
    for (;;) {
        while (*p && IsSpace(*p))
            ++p;
        char* end = nullptr;
        const long position = std::strtol(p, &end, 10);
        if (end == p)
            return;
        p = end;
        // The texture and normal numbers are not used.
        while (*p && !IsSpace(*p))
            ++p;
        positions.push_back(position);
    }
}

struct ObjImport {
    std::vector<veyMeshVertex> vertices;
    std::vector<WORD> indices;
    std::vector<veyMaterial> materials;
    size_t textured = 0;
    size_t normals = 0;
    bool badIndex = false;
    long badNumber = 0;
    // Scratch for the corners of one face line.
    std::vector<long> corners;
};

void ObjLine(const char* line, ObjImport& obj, veyHtmlLog& log)
{
    if (line[0] == '#')
        return;
    const char* p = line;
    const std::string word = NextWord(p);
    float f[3] = {0.0f, 0.0f, 0.0f};
    if (word == "v") {
        ReadFloats(p, f, 3);
        veyMeshVertex v;
        MakeMeshVertex(&v, f[0], f[1], f[2], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        obj.vertices.push_back(v);
    } else if (word == "vt") {
        ReadFloats(p, f, 2);
        if (obj.textured < obj.vertices.size()) {
            obj.vertices[obj.textured].u = f[0];
            obj.vertices[obj.textured].v = f[1];
            ++obj.textured;
        }
    } else if (word == "vn") {
        ReadFloats(p, f, 3);
        if (obj.normals < obj.vertices.size()) {
            obj.vertices[obj.normals].nx = f[0];
            obj.vertices[obj.normals].ny = f[1];
            obj.vertices[obj.normals].nz = f[2];
            ++obj.normals;
        }
    } else if (word == "usemtl") {
        const std::string name = NextWord(p);
        if (name.empty())
            return;
        for (const veyMaterial& material : obj.materials) {
            if (material.name == name)
                return;
        }
        obj.materials.emplace_back();
        obj.materials.back().name = name;
        log.AddValue("Creating material: ", name);
    } else if (word == "f") {
        std::vector<long>& positions = obj.corners;
        ReadFaceCorners(p, positions);
        if (positions.size() < 3)
            return;
        std::vector<WORD> corner(positions.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            // 1-based, or counted back from the last vertex read; the mesh's indices have 16 bits.
            const long given = positions[i];
            const long index = given < 0 ? (long)obj.vertices.size() + given : given - 1;
            if (given == 0 || index < 0 || index >= 0x10000) {
                if (!obj.badIndex)
                    obj.badNumber = given;
                obj.badIndex = true;
                return;
            }
            corner[i] = (WORD)index;
        }
        // Corners go around the face: a fan from the first.
        for (size_t k = 1; k + 1 < corner.size(); ++k)
            obj.indices.insert(obj.indices.end(), {corner[0], corner[k], corner[k + 1]});
    }
}

} // namespace

bool veyStaticMesh::ImportObj(const char* fileName, const char* /*textureDirectory*/)
{
    Clear();
    if (!engine)
        return false;
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        engine->GetLog().AddValue("Failed opening .OBJ file: ", fileName ? fileName : "");
        return false;
    }
    return ImportObjFromMemory((const char*)bytes.data(), bytes.size());
}

bool veyStaticMesh::ImportObjFromMemory(const char* text, size_t size)
{
    Clear();
    if (!engine)
        return false;
    veyHtmlLog& log = engine->GetLog();
    log.BeginSection("Importing OBJ File");
    ObjImport obj;
    size_t at = 0;
    char line[kLineCharacters + 1];
    while (text && at < size) {
        size_t length = 0;
        while (length < kLineCharacters && at < size) {
            char c = text[at++];
            line[length++] = c;
            if (c == '\n')
                break;
        }
        line[length] = '\0';
        // A zero byte ends the line's text, as it would for a line read from a text file.
        ObjLine(line, obj, log);
    }

    bool indicesFit = !obj.badIndex;
    for (WORD index : obj.indices)
        indicesFit = indicesFit && index < obj.vertices.size();
    if (!indicesFit) {
        log.AddValue("Face names a vertex that does not exist: ", obj.badIndex ? obj.badNumber : 0L);
        log.EndSection();
        return false;
    }

    if (obj.indices.empty()) {
        log.AddLine("The file holds no faces");
        log.EndSection();
        return false;
    }

    veyMeshPart part;
    part.material = obj.materials.empty() ? 0xFFFFFFFF : 0;
    part.faceCount = (DWORD)(obj.indices.size() / 3);
    part.faceStart = 0;
    part.vertexCount = (DWORD)obj.vertices.size();
    part.vertexStart = 0;
    part.ComputeMinIndex(obj.indices.data());
    const DWORD materialCount = (DWORD)obj.materials.size();

    log.BeginSection("Copying");
    const char* failedStep = nullptr;
    if (!Fill(obj.vertices, obj.indices, std::move(obj.materials), {part}, &failedStep)) {
        log.AddLine(failedStep ? failedStep : "Failed creating the mesh");
        log.EndSection();
        log.EndSection();
        return false;
    }
    log.AddValue("Successfully copied verts: ", (unsigned)vertexCount);
    log.AddValue("Successfully copied indices: ", (unsigned)indexCount);
    if (materialCount == 0)
        log.AddLine("No materials to copy.");
    else
        log.AddValue("Successfully copied materials: ", (unsigned)materialCount);
    log.AddValue("Successfully copied parts: ", 1u);
    log.EndSection();
    log.EndSection();
    return true;
}

} // namespace VEY
