#pragma once
// The recording device: the device interface without pixels. It keeps every call and its
// arguments so that tests can look at what the engine asked of the device.
//
// A program gets it from IDirect3D9::CreateDevice when
//   - the device type is D3DDEVTYPE_NULLREF, or
//   - the environment variable VEY_D3D9_DEVICE is "recording" (whatever type is asked for),
// and then needs no window or display at all.
#include "platform/d3d9/d3d9.h"

#include <string>
#include <vector>

// One call: its method name, its arguments as numbers (floats as their 32 bits, pointers
// as addresses) and, where a call passes a structure or memory, a copy of those bytes
// (matrices, lights, materials, viewports, clear rectangles, vertices and indices of the
// UP draws). Besides the methods, the list holds the device's own lazy uploads, named
// "UploadTexture", "UploadVertexBuffer" and "UploadIndexBuffer" with the object's address.
struct D3D9RecordedCall {
    std::string name;
    std::vector<DWORD_PTR> args;
    std::vector<BYTE> data;
};

bool D3D9IsRecordingDevice(IDirect3DDevice9* device);

// Copies of the calls so far; empty for a device that does not record.
std::vector<D3D9RecordedCall> D3D9GetRecordedCalls(IDirect3DDevice9* device);
std::vector<D3D9RecordedCall> D3D9GetRecordedCalls(IDirect3DDevice9* device, const std::string& name);
void D3D9ClearRecordedCalls(IDirect3DDevice9* device);

// "SetRenderState(7, 1)": for readable test failures.
std::string D3D9FormatCall(const D3D9RecordedCall& call);

// Loses the device as a display change would: TestCooperativeLevel reports
// D3DERR_DEVICELOST once, then D3DERR_DEVICENOTRESET until a Reset succeeds.
// Works on every device of this layer.
HRESULT D3D9LoseDevice(IDirect3DDevice9* device);
