/*
 * Checks that ApplyCausticStage makes texture stage 1 add its texture to the colour coming from
 * the stage before. The device draws nothing but records its calls, so the test compares the
 * recorded calls and then reads one state back.
 */
#include "chompa/CausticStage.h"

#include "platform/d3d9/d3d9Recording.h"

#include <gtest/gtest.h>

TEST(CausticStage, AddsTheFrameOverTheLitColour)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_NULLREF, nullptr,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    // Drops whatever creating the device recorded, so the list holds only the function's own
    // calls.
    D3D9ClearRecordedCalls(device);
    EXPECT_EQ(ApplyCausticStage(device), S_OK);
    struct Expected {
        DWORD type;
        DWORD value;
    } expected[] = {{D3DTSS_TEXCOORDINDEX, 0},
                    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
                    {D3DTSS_COLORARG2, D3DTA_CURRENT},
                    {D3DTSS_COLOROP, D3DTOP_ADD}};
    std::vector<D3D9RecordedCall> calls = D3D9GetRecordedCalls(device, "SetTextureStageState");
    // Asserted before the loop indexes the list. The loop then also fixes the order of the four
    // calls.
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(calls[i].args.size(), 3u);
        EXPECT_EQ(calls[i].args[0], 1u) << "stage 1";
        EXPECT_EQ(calls[i].args[1], expected[i].type);
        EXPECT_EQ(calls[i].args[2], expected[i].value);
    }
    DWORD op = 0;
    ASSERT_EQ(device->GetTextureStageState(1, D3DTSS_COLOROP, &op), D3D_OK);
    EXPECT_EQ(op, (DWORD)D3DTOP_ADD);
    // A missing device must give an error, not a crash.
    EXPECT_EQ(ApplyCausticStage(nullptr), E_FAIL);
    device->Release();
    d3d->Release();
}
