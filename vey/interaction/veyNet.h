#pragma once
// Text for a Winsock error code, for the socket layer's OnError callbacks.
#include <string>

namespace VEY {

class veyNet {
public:
    // "veyNet: " and the code's text; "veyNet: Unknown error!" for a code without one.
    static std::string GetErrorText(int code);
};

} // namespace VEY
