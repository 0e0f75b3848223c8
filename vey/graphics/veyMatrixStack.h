#pragma once
// The matrices of a bone's ancestors during one update; the top is their product.
#include "platform/d3dx/d3dx9math.h"

#include <vector>

namespace VEY {

class veyMatrixStack {
public:
    veyMatrixStack();

    void Push(const D3DXMATRIX& matrix);
    // Nothing when empty.
    void Pop();
    // top := identity x M0 x M1 x ... in push order.
    void Recompute();
    void GetTop(D3DXMATRIX& out);
    size_t GetDepth() const { return pushed.size(); }

private:
    D3DXMATRIX top;
    std::vector<D3DXMATRIX> pushed;
};

} // namespace VEY
