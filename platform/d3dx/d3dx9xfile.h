#pragma once
// The .x format (text, binary tokens, and either one MSZIP-compressed) read into plain records,
// apart from any device, so that the mesh and hierarchy loaders build from checked data. Every count is checked against the values the
// object really holds before anything is allocated for it, every index against what it
// indexes, and nesting is bounded; a file that fails any check gives no document.
#include "platform/win32/winTypes.h"

#include <string>
#include <vector>

// Deeper nesting of data objects than this is refused.
constexpr int kXFileMaxDepth = 64;

struct XFileMaterial {
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float power = 0.0f;
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float emissive[3] = {0.0f, 0.0f, 0.0f};
    std::string texture;
};

struct XFileVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// Weights of one bone; vertices index the mesh's vertices (after the split below).
struct XFileSkinWeights {
    std::string boneName;
    std::vector<DWORD> vertices;
    std::vector<float> weights;
    float offset[16];
};

// Polygons are split into triangle fans. A position used with several normals becomes one
// vertex per pair, so vertices may outnumber the file's positions.
struct XFileMesh {
    std::string name;
    std::vector<XFileVertex> vertices;
    bool hasNormals = false;
    bool hasTexCoords = false;
    std::vector<DWORD> indices;
    // One per triangle; 0 when the mesh has no material list.
    std::vector<DWORD> faceMaterials;
    // Empty when the mesh has no material list.
    std::vector<XFileMaterial> materials;
    std::vector<XFileSkinWeights> skins;
};

struct XFileFrame {
    std::string name;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<XFileMesh> meshes;
    std::vector<XFileFrame> children;
};

enum XFileKeyType : DWORD {
    XFileKeyRotation = 0,
    XFileKeyScale = 1,
    XFileKeyPosition = 2,
    XFileKeyMatrix = 4,
};

// Values per key: rotation w, x, y, z as the file stores them (a turn for column vectors);
// scale and position x, y, z; matrix 16 floats.
struct XFileKeys {
    DWORD type = XFileKeyRotation;
    std::vector<DWORD> times;
    std::vector<float> values;
};

struct XFileAnimation {
    std::string frameName;
    std::vector<XFileKeys> keys;
};

struct XFileAnimationSet {
    std::string name;
    std::vector<XFileAnimation> animations;
};

// A template declaration as the file gives it; the records above do not depend on it.
struct XFileTemplateMember {
    std::string type;
    std::string name;
    bool isArray = false;
    // One per dimension: a number, or (count 0) the earlier member that holds it.
    struct Dimension {
        DWORD count = 0;
        std::string member;
    };
    std::vector<Dimension> dimensions;
};

struct XFileTemplate {
    std::string name;
    // As written between the angle brackets (text), or in that form (binary).
    std::string guid;
    std::vector<XFileTemplateMember> members;
    // "[...]": any data object may stand inside; otherwise the names listed.
    bool open = false;
    std::vector<std::string> restrictions;
};

struct XFileDocument {
    std::vector<XFileTemplate> templates;
    std::vector<XFileMesh> meshes;
    std::vector<XFileFrame> frames;
    std::vector<XFileAnimationSet> animationSets;
    DWORD ticksPerSecond = 4800;
};

// False with a message naming the line (text) or byte (binary) for anything that is not a
// sound .x file; the document is then left empty. A mesh that a frame names by reference is
// placed in that frame and not again at the top.
bool XFileParse(const void* data, size_t size, XFileDocument& document, std::string& error);
