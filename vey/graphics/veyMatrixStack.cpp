/*
 * Keeps a list of matrices and multiplies them on request. Push and Pop change only the list, so
 * the product is current only after Recompute, which GetTop runs itself.
 */
#include "vey/graphics/veyMatrixStack.h"

namespace VEY {

veyMatrixStack::veyMatrixStack()
{
    D3DXMatrixIdentity(&top);
}

void veyMatrixStack::Push(const D3DXMATRIX& matrix)
{
    pushed.push_back(matrix);
}

void veyMatrixStack::Pop()
{
    if (!pushed.empty())
        pushed.pop_back();
}

void veyMatrixStack::Recompute()
{
    D3DXMatrixIdentity(&top);
    for (const D3DXMATRIX& matrix : pushed)
        D3DXMatrixMultiply(&top, &top, &matrix);
}

void veyMatrixStack::GetTop(D3DXMATRIX& out)
{
    Recompute();
    out = top;
}

} // namespace VEY
