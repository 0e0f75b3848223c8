#pragma once
// One whole message as OnReceive gets it; the data lives as long as the packet.
#include "platform/win32/windows.h"

#include <memory>

namespace VEY {

struct veyTcpPacket {
    veyTcpPacket() = default;
    veyTcpPacket(const BYTE* bytes, DWORD length);

    DWORD count = 0;
    DWORD size = 0;
    std::unique_ptr<BYTE[]> data;
};

} // namespace VEY
