#pragma once
// Lines for looking at geometry: boxes, spheres, points, lines, triangles, axes and
// segment lists, drawn at once from user memory. Called inside the caller's scene; the
// caller owns every render state these do not set.
#include "platform/d3dx/d3dx9math.h"

namespace VEY {

class veyEngine;
class veyBoundingBox;
class veyOrientedBox;
class veyBoundingSphere;
class veySegmentList;

// The box the two corners span, in the space the device's current transforms map; the
// corners are the caller's and stay as they are.
void DrawDebugBox(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& c1, const D3DXVECTOR3& c2);
void DrawDebugBoundingBox(veyEngine* engine, D3DCOLOR color, const veyBoundingBox& box);
// Leaves the world transform at the box's rotation and position.
void DrawDebugOrientedBox(veyEngine* engine, D3DCOLOR color, const veyOrientedBox& box);
void DrawDebugSphere(veyEngine* engine, D3DCOLOR color, const veyBoundingSphere& sphere);
void DrawDebugPoint(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& point, float size);
void DrawDebugLine(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& from, const D3DXVECTOR3& to);
void DrawDebugColoredLine(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& from, const D3DXVECTOR3& to);
void DrawDebugTriangle(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                       const D3DXVECTOR3& c);
void DrawDebugAxes(veyEngine* engine, float length);
void DrawDebugSegmentList(veyEngine* engine, const veySegmentList& list);
void DrawDebugSegmentListNodes(veyEngine* engine, const veySegmentList& list);

} // namespace VEY
