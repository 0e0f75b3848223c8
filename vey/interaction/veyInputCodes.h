#pragma once
// The one number space of every input the engine binds, the kinds an action arrives with, and
// the codes' display names.
#include <cstdint>
#include <string>

namespace VEY {

// 1..255 keys by DIK_ scan code; 256..263 mouse buttons; 264, 265 wheel forward and back;
// 266..269 mouse motion up, down, left, right; 300..399 controller 1 (axes 300..311, hats
// 312..315, sliders 316..319, buttons 320..399); 400..499 controller 2 laid out the same.
typedef uint32_t veyInputCode;

constexpr veyInputCode InputCodeMouseButton0 = 256;
constexpr veyInputCode InputCodeWheelForward = 264;
constexpr veyInputCode InputCodeWheelBack = 265;
constexpr veyInputCode InputCodeMouseUp = 266;
constexpr veyInputCode InputCodeMouseDown = 267;
constexpr veyInputCode InputCodeMouseLeft = 268;
constexpr veyInputCode InputCodeMouseRight = 269;
constexpr veyInputCode InputCodeController1 = 300;
constexpr veyInputCode InputCodeController2 = 400;
// Offsets inside a controller's block.
constexpr veyInputCode InputCodeHat0 = 12;
constexpr veyInputCode InputCodeSlider0 = 16;
constexpr veyInputCode InputCodeButton0 = 20;

// The second argument of veyScene::OnAction: one of these for digital inputs, else the analogue
// value itself (an axis position -1000..1000, a hat direction in hundredths of a degree, or -1
// for a slider).
struct veyInputEvent {
    static constexpr int Pressed = 0x7FFFFFF0;
    static constexpr int Released = 0x7FFFFFF1;
    static constexpr int Repeated = 0x7FFFFFF2;
};

// Codes 300 and above.
bool IsAnalogInputCode(veyInputCode code);

// Replaces `name` with the display name of the code; a code without a name leaves it as it was.
void GetInputCodeName(int code, std::string& name);

// The code whose display name is `name` (letter case matters), or 0.
int GetInputCodeFromName(const std::string& name);

} // namespace VEY
