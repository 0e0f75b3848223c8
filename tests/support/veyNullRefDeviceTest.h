#pragma once
// The base of the texture loading tests: a device of the recording (NULLREF) type, whose
// textures keep their pixels in memory for LockRect. The textures a test puts in `textures`
// are released after it, before the device.
#include "platform/d3d9/d3d9.h"

#include <gtest/gtest.h>

#include <vector>

namespace VEY {
namespace Test {

// Direct3D and a windowed NULLREF device on it; a fatal failure where either cannot be made.
void CreateNullRefDevice(IDirect3D9*& d3d, IDirect3DDevice9*& device);

class NullRefDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<IDirect3DTexture9*> textures;
};

} // namespace Test
} // namespace VEY
