#pragma once
// A node of a dynamic mesh's tree: one range of triangles drawn rigidly with one material
// and its own transform, its keyframes and its children, which it owns.
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veyKeyframe.h"
#include "vey/graphics/veyOrientedBox.h"

#include <memory>
#include <string>
#include <vector>

namespace VEY {

class veyBone {
public:
    veyBone();
    ~veyBone();
    veyBone(const veyBone&) = delete;
    veyBone& operator=(const veyBone&) = delete;

    DWORD GetChildCount() const { return (DWORD)children.size(); }
    // Appends a new child and returns it.
    veyBone* AddChild();

    // 0xFFFFFFFF: a default veyMaterial.
    DWORD material = 0xFFFFFFFF;
    DWORD faceCount = 0;
    DWORD faceStart = 0;
    // A bone with 0 is not drawn.
    DWORD vertexCount = 0;
    DWORD vertexStart = 0;
    DWORD minIndex = 0;
    DWORD id = 0xFFFFFFFF;
    std::string name;
    // In model space: the point the bone turns and scales about.
    D3DXVECTOR3 pivot;
    veyOrientedBox box;
    std::vector<std::unique_ptr<veyBone>> children;
    // One per keyframe of the mesh.
    std::vector<veyKeyframe> keyframes;
    // Where a blend into a newly requested animation starts.
    veyKeyframe pose;
    D3DXMATRIX localMatrix;
    D3DXMATRIX combinedMatrix;
    D3DXVECTOR3 currentTranslation;
    D3DXQUATERNION currentRotation;
};

} // namespace VEY
