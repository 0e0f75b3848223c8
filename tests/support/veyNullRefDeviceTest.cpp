/*
 * Gives a test a Direct3D device that needs no window, then releases the textures, the device and
 * Direct3D in that order.
 */
#include "tests/support/veyNullRefDeviceTest.h"

namespace VEY {
namespace Test {

void CreateNullRefDevice(IDirect3D9*& d3d, IDirect3DDevice9*& device)
{
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, nullptr, 0, &p, &device), D3D_OK);
}

void NullRefDeviceTest::SetUp()
{
    CreateNullRefDevice(d3d, device);
}

void NullRefDeviceTest::TearDown()
{
    for (auto* t : textures)
        t->Release();
    // Null when creation failed in SetUp, after which TearDown still runs.
    if (device)
        device->Release();
    if (d3d)
        d3d->Release();
}

} // namespace Test
} // namespace VEY
