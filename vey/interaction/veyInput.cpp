/*
 * Turns DirectInput keyboard, mouse and controller state into actions for the current scene.
 * Initialize creates the devices, Bind ties an input code to an action and a minimum interval, and
 * Poll, called repeatedly, reads the devices and passes what it finds to Report, which keeps the
 * held state and interval of a binding and ends in Deliver. Mouse events arrive buffered and find
 * their binding through the direct slots, while keys, held repeats and controllers are handled by
 * a walk of the binding list. The slots point at nodes of that list, so a removal must update them
 * and count itself in removals.
 */
#include "vey/interaction/veyInput.h"

#include "vey/core/veyHtmlLog.h"
#include "vey/core/veyScene.h"

#include <cstring>
#include <string>

namespace VEY {
namespace {

constexpr veyInputCode kLastKeyCode = 254;   // the pass reads keys below 255
constexpr veyInputCode kLastHeldRepeat = 265; // 255..265 repeat while held
constexpr veyInputCode kLastController = 499;
constexpr LONG kAxisRange = 1000;
// A quarter of the range on either side of the centre, so a stick at rest that reads a little off
// zero reports nothing.
constexpr LONG kDeadBand = 250;
constexpr DWORD kWaitMilliseconds = 5000;
// Events beyond this number stay in the device's buffer for the next poll.
constexpr DWORD kMouseEventsPerPoll = 99;

// Clock values wrap; a time is later when it lies less than half the clock's span ahead.
bool IsLater(DWORD time, DWORD now)
{
    // The unsigned difference survives a wrap: time 5 against now 0xFFFFFFFB gives 10, which is
    // later, while equal times give 0, which is not.
    return (int32_t)(time - now) > 0;
}

bool IsLostOrNotAcquired(HRESULT result)
{
    return result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED;
}

// The axis tests of a controller's codes 300..311 and 316..319 (offsets 0..11, 16..19); true
// with the value when the axis is beyond the dead band in the code's direction.
bool AxisTest(const DIJOYSTATE2& state, veyInputCode offset, LONG* value)
{
    LONG axis;
    bool below;
    switch (offset) {
    case 0: axis = state.lX; below = true; break;
    case 1: axis = state.lX; below = false; break;
    case 2: axis = state.lY; below = true; break;
    case 3: axis = state.lY; below = false; break;
    // Z and the two sliders have their codes the other way round from the other axes: the even
    // code is the positive direction. The table in FirstActive must keep the same pairing.
    case 4: axis = state.lZ; below = false; break;
    case 5: axis = state.lZ; below = true; break;
    case 6: axis = state.lRx; below = true; break;
    case 7: axis = state.lRx; below = false; break;
    case 8: axis = state.lRy; below = true; break;
    case 9: axis = state.lRy; below = false; break;
    case 10: axis = state.lRz; below = true; break;
    case 11: axis = state.lRz; below = false; break;
    case 16: axis = state.rglSlider[0]; below = false; break;
    case 17: axis = state.rglSlider[0]; below = true; break;
    case 18: axis = state.rglSlider[1]; below = false; break;
    case 19: axis = state.rglSlider[1]; below = true; break;
    default: return false;
    }
    *value = axis;
    // Both limits are exclusive: with lX at -600, offset 0 passes and offset 1 fails; at -250 both
    // fail.
    return below ? axis < -kDeadBand : axis > kDeadBand;
}

bool HatActive(DWORD hat)
{
    // Only the low word is compared, since a centred hat may be reported as 0xFFFF as well as
    // 0xFFFFFFFF.
    return hat != 0 && (hat & 0xFFFF) != 0xFFFF;
}

} // namespace

veyInput::veyInput() = default;

veyInput::~veyInput()
{
    ReleaseDevices();
}

void veyInput::SetGuiHooks(std::function<bool()> mouseDown, std::function<bool()> mouseUp,
                           std::function<void(int, int)> cursor)
{
    host.guiMouseDown = std::move(mouseDown);
    host.guiMouseUp = std::move(mouseUp);
    host.guiCursor = std::move(cursor);
}

void veyInput::LogFailure(const char* text)
{
    if (host.log)
        host.log->AddLine(std::string("<font color=\"red\">") + text + "</font>");
}

DWORD veyInput::Now() const
{
    // Bindings take their intervals from this clock and WaitForAnyInput its deadline from WaitNow,
    // so each can be replaced without moving the other.
    return host.milliseconds ? host.milliseconds() : GetTickCount();
}

DWORD veyInput::WaitNow() const
{
    return host.waitClock ? host.waitClock() : GetTickCount();
}

HRESULT veyInput::Initialize(HINSTANCE instanceHandle, HWND windowHandle, bool exclusive)
{
    // A second start-up begins from nothing rather than leaking the first one's devices.
    ReleaseDevices();
    instance = instanceHandle;
    window = windowHandle;
    exclusiveMouse = exclusive;

    HRESULT result = DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                        reinterpret_cast<void**>(&directInput), nullptr);
    if (FAILED(result)) {
        directInput = nullptr;
        LogFailure("Failed creating Direct Input Interface.");
        return result;
    }

    // A device whose set-up fails is released: it stays absent, like those after it.
    auto fail = [this](IDirectInputDevice8A*& device, const char* text, HRESULT failed) {
        if (device)
            device->Release();
        device = nullptr;
        LogFailure(text);
        return failed;
    };

    result = directInput->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr);
    if (FAILED(result))
        return fail(keyboard, "Failed initializing keyboard device.", result);
    result = keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    if (FAILED(result))
        return fail(keyboard, "Failed setting keyboard cooperative level.", result);
    result = keyboard->SetDataFormat(&c_dfDIKeyboard);
    if (FAILED(result))
        return fail(keyboard, "Failed setting keyboard format.", result);
    // A failure here is not fatal: acquiring is refused while the window is not in the foreground,
    // and Poll tries again when it finds the device lost or not acquired.
    keyboard->Acquire();
    keyboard->Poll();

    result = directInput->CreateDevice(GUID_SysMouse, &mouse, nullptr);
    if (FAILED(result))
        return fail(mouse, "Failed initializing mouse.", result);
    result = mouse->SetDataFormat(&c_dfDIMouse2);
    if (FAILED(result))
        return fail(mouse, "Failed setting mouse data format c_dfDIMouse2.", result);
    result = mouse->SetCooperativeLevel(window, exclusiveMouse ? DISCL_EXCLUSIVE | DISCL_FOREGROUND
                                                               : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    if (FAILED(result))
        return fail(mouse, exclusiveMouse ? "Failed setting mouse to be exclusive."
                                          : "Failed setting mouse to be non-exclusive",
                    result);
    // The buffer is needed because Poll reads the mouse with GetDeviceData, and a device starts
    // with a buffer size of 0. The size can only be set before Acquire.
    DIPROPDWORD size{};
    size.diph.dwSize = sizeof(DIPROPDWORD);
    size.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    size.diph.dwObj = 0;
    size.diph.dwHow = DIPH_DEVICE;
    size.dwData = kMouseBufferSize;
    result = mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
    if (FAILED(result))
        return fail(mouse, "Failed setting mouse buffer size.", result);
    mouse->Acquire();
    mouse->Poll();

    // AddController runs inside this call. The result is only logged, so start-up succeeds without
    // a controller.
    result = directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &veyInput::AddController, this, DIEDFL_ATTACHEDONLY);
    if (host.log)
        host.log->CheckDirectInput(result);
    return S_OK;
}

BOOL CALLBACK veyInput::AddController(LPCDIDEVICEINSTANCEA device, LPVOID self)
{
    return static_cast<veyInput*>(self)->AddController(*device);
}

BOOL CALLBACK veyInput::CollectAxis(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID self)
{
    // dwType carries the object's identifier, which the DIPH_BYID range setting in AddController
    // needs.
    static_cast<veyInput*>(self)->axisTypes.push_back(object->dwType);
    return DIENUM_CONTINUE;
}

BOOL veyInput::AddController(const DIDEVICEINSTANCEA& device)
{
    if (controller2)
        return DIENUM_STOP;
    IDirectInputDevice8A* made = nullptr;
    if (FAILED(directInput->CreateDevice(device.guidInstance, &made, nullptr)))
        return DIENUM_STOP;
    if (FAILED(made->SetDataFormat(&c_dfDIJoystick2)) ||
        FAILED(made->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND))) {
        made->Release();
        return DIENUM_CONTINUE;
    }
    axisTypes.clear();
    made->EnumObjects(&veyInput::CollectAxis, this, DIDFT_AXIS);
    for (DWORD type : axisTypes) {
        DIPROPRANGE range{};
        range.diph.dwSize = sizeof(DIPROPRANGE);
        range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        range.diph.dwHow = DIPH_BYID;
        range.diph.dwObj = type;
        // The dead band test and FirstActive's comparison with both ends rely on this range, so a
        // controller that refuses it is not used.
        range.lMin = -kAxisRange;
        range.lMax = kAxisRange;
        if (FAILED(made->SetProperty(DIPROP_RANGE, &range.diph))) {
            made->Release();
            return DIENUM_CONTINUE;
        }
    }
    made->Acquire();
    if (!controller1) {
        controller1 = made;
        return DIENUM_CONTINUE;
    }
    controller2 = made;
    return DIENUM_STOP;
}

void veyInput::ReleaseDevices()
{
    // Devices go before the interface that made them, and each pointer is cleared, so a second
    // call finds nothing to release.
    for (IDirectInputDevice8A** device : {&controller1, &controller2, &mouse, &keyboard}) {
        if (*device) {
            (*device)->Unacquire();
            (*device)->Release();
            *device = nullptr;
        }
    }
    if (directInput)
        directInput->Release();
    directInput = nullptr;
}

void veyInput::Shutdown()
{
    ReleaseDevices();
    // The direct slots point into the list: they go with it.
    ClearBindings();
}

HRESULT veyInput::Reacquire()
{
    for (IDirectInputDevice8A* device : {mouse, keyboard, controller1, controller2}) {
        if (device) {
            device->Acquire();
            device->Poll();
        }
    }
    return S_OK;
}

HRESULT veyInput::UnacquireAll()
{
    for (IDirectInputDevice8A* device : {mouse, keyboard, controller1, controller2})
        if (device)
            device->Unacquire();
    return S_OK;
}

bool veyInput::HasDirectSlot(veyInputCode code)
{
    return code >= InputCodeMouseButton0 && code < InputCodeMouseButton0 + kDirectSlots;
}

bool veyInput::RemoveBinding(veyInputCode code)
{
    for (BindingNode* node = bindings.GetHead(); node; node = node->next) {
        if (node->value.code == code) {
            // The slot points at the node about to be removed, so it is cleared first; otherwise
            // the next mouse event would follow a dangling pointer.
            if (HasDirectSlot(code) && DirectSlot(code) == node)
                DirectSlot(code) = nullptr;
            bindings.Remove(node);
            ++removals;
            return true;
        }
    }
    return false;
}

HRESULT veyInput::Bind(veyInputCode code, DWORD action, DWORD interval)
{
    // Every earlier binding of the code goes, leaving one at most after the add. They are gone
    // even if adding the new one then fails.
    while (RemoveBinding(code)) {
    }
    // A fresh binding stays silent for one interval, so a key still down while it is being bound
    // does not fire at once.
    if (!bindings.PushBack(veyInputBinding{action, code, Now() + interval, interval, false}))
        return E_OUTOFMEMORY;
    if (HasDirectSlot(code))
        DirectSlot(code) = bindings.GetTail();
    return S_OK;
}

HRESULT veyInput::Unbind(veyInputCode code)
{
    if (HasDirectSlot(code))
        DirectSlot(code) = nullptr;
    RemoveBinding(code);
    return S_OK;
}

void veyInput::ClearBindings()
{
    for (BindingNode*& slot : directSlots)
        slot = nullptr;
    bindings.Clear();
    ++removals;
}

bool veyInput::OnMouseMove(LPARAM position)
{
    // In exclusive mode Poll sums relative motion into mouseX and mouseY instead, and the window's
    // position is ignored.
    if (exclusiveMouse)
        return false;
    // The cast through short keeps the sign: 0xFFFF is -1, a position left of the window.
    int x = (int)(short)(position & 0xFFFF);
    int y = (int)(short)((position >> 16) & 0xFFFF);
    if (host.guiCursor)
        host.guiCursor(x, y);
    return true;
}

void veyInput::Deliver(DWORD action, int kind)
{
    veyScene* scene = host.scene ? host.scene() : nullptr;
    if (scene)
        scene->OnAction((int)action, kind);
}

void veyInput::Report(veyInputBinding& binding, int kind, DWORD now)
{
    // Releases pass regardless of the interval. With interval 200, a press at 1000 is delivered
    // and sets next to 1200; the key still down at 1100 is dropped, at 1200 it is delivered as
    // Repeated; a release at 1250 goes out at once.
    if (kind != veyInputEvent::Released && IsLater(binding.next, now))
        return;
    if (kind == veyInputEvent::Pressed) {
        if (binding.held)
            kind = veyInputEvent::Repeated;
        else
            binding.held = true;
    } else if (kind == veyInputEvent::Released) {
        // Poll reports Released for a bound key on every pass that finds it up, so only one that
        // was held gets through.
        if (!binding.held)
            return;
        binding.held = false;
    } else if (kind == veyInputEvent::Repeated) {
        if (!binding.held)
            return;
    }
    binding.next = now + binding.interval;
    // Last: the action may remove this very binding.
    Deliver(binding.action, kind);
}

// A wheel notch has no release. Through Report the second notch would count as Repeated, so here
// held is cleared and each accepted notch is a fresh Pressed.
void veyInput::ReportWheel(veyInputBinding& binding, DWORD now)
{
    if (IsLater(binding.next, now))
        return;
    binding.held = false;
    binding.next = now + binding.interval;
    Deliver(binding.action, veyInputEvent::Pressed);
}

void veyInput::ReportSlot(veyInputCode code, int kind, DWORD now)
{
    BindingNode* node = DirectSlot(code);
    if (!node)
        return;
    if (code == InputCodeWheelForward || code == InputCodeWheelBack)
        ReportWheel(node->value, now);
    else
        Report(node->value, kind, now);
}

void veyInput::HandleMouseEvent(const DIDEVICEOBJECTDATA& event, DWORD now)
{
    LONG value = (LONG)event.dwData;
    // The high bit tells down from up for buttons only; for axes dwData is the signed relative
    // motion kept in value.
    bool down = (event.dwData & 0x80) != 0;
    switch (event.dwOfs) {
    case DIMOFS_X:
        if (exclusiveMouse)
            mouseX += (float)value;
        ReportSlot(value < 0 ? InputCodeMouseLeft : InputCodeMouseRight, veyInputEvent::Pressed, now);
        return;
    case DIMOFS_Y:
        if (exclusiveMouse)
            mouseY += (float)value;
        ReportSlot(value < 0 ? InputCodeMouseUp : InputCodeMouseDown, veyInputEvent::Pressed, now);
        return;
    case DIMOFS_Z:
        if (value > 0)
            ReportSlot(InputCodeWheelForward, veyInputEvent::Pressed, now);
        else if (value < 0)
            ReportSlot(InputCodeWheelBack, veyInputEvent::Pressed, now);
        return;
    case DIMOFS_BUTTON0:
        if (down) {
            // The GUI is asked first, and a press it takes never reaches the binding, so clicking
            // a widget does not also trigger a scene action.
            if (host.guiMouseDown && host.guiMouseDown())
                return;
            ReportSlot(InputCodeMouseButton0, veyInputEvent::Pressed, now);
        } else {
            if (host.guiMouseUp && host.guiMouseUp())
                return;
            ReportSlot(InputCodeMouseButton0, veyInputEvent::Released, now);
        }
        return;
    default:
        if (event.dwOfs > DIMOFS_BUTTON0 && event.dwOfs <= DIMOFS_BUTTON7)
            ReportSlot(InputCodeMouseButton0 + (event.dwOfs - DIMOFS_BUTTON0),
                       down ? veyInputEvent::Pressed : veyInputEvent::Released, now);
        return;
    }
}

HRESULT veyInput::Poll()
{
    if (!enabled)
        return S_OK;
    DWORD now = Now();
    // Motion counts per poll: the events below add to zero, not to the previous poll's total.
    mouseX = 0.0f;
    mouseY = 0.0f;

    BYTE keys[256] = {};
    if (keyboard) {
        HRESULT result = keyboard->GetDeviceState(sizeof(keys), keys);
        // Nothing is reported on this poll, so held keys stay held instead of seeming released
        // while the devices are regained.
        if (IsLostOrNotAcquired(result)) {
            Reacquire();
            return S_OK;
        }
        // Any other failure counts as all keys up, which sends a release for those held.
        if (FAILED(result))
            std::memset(keys, 0, sizeof(keys));
    }

    DIDEVICEOBJECTDATA events[kMouseEventsPerPoll];
    DWORD count = 0;
    if (mouse) {
        count = kMouseEventsPerPoll;
        HRESULT result = mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
        if (IsLostOrNotAcquired(result)) {
            Reacquire();
            return S_OK;
        }
        if (FAILED(result))
            count = 0;
    }
    for (DWORD i = 0; i < count; ++i)
        HandleMouseEvent(events[i], now);

    DIJOYSTATE2 pads[2];
    bool present[2] = {controller1 != nullptr, controller2 != nullptr};
    IDirectInputDevice8A* controllers[2] = {controller1, controller2};
    for (int pad = 0; pad < 2; ++pad) {
        std::memset(&pads[pad], 0, sizeof(pads[pad]));
        if (!present[pad])
            continue;
        controllers[pad]->Poll();
        HRESULT result = controllers[pad]->GetDeviceState(sizeof(DIJOYSTATE2), &pads[pad]);
        if (FAILED(result)) {
            // A zeroed state reads as centred axes and buttons up, so buttons held at the failure
            // are released.
            std::memset(&pads[pad], 0, sizeof(pads[pad]));
            // A controller that lost its acquisition is not left lost until the next activation.
            if (IsLostOrNotAcquired(result))
                controllers[pad]->Acquire();
        }
    }

    // Taken after the mouse events: what their actions removed is already out of the list the walk
    // starts on. A counter, not the list's length, is compared because an action may remove one
    // binding and add another.
    unsigned removalsBefore = removals;
    for (BindingNode* node = bindings.GetHead(); node;) {
        BindingNode* following = node->next;
        veyInputBinding& binding = node->value;
        veyInputCode code = binding.code;
        if (code <= kLastKeyCode) {
            Report(binding, (keys[code] & 0x80) ? veyInputEvent::Pressed : veyInputEvent::Released, now);
        } else if (code <= kLastHeldRepeat) {
            // These codes have no polled state here: a mouse event set held, and the walk repeats
            // the action at the binding's interval while it stays set.
            if (binding.held)
                Report(binding, veyInputEvent::Repeated, now);
        } else if (code >= InputCodeController1 && code <= kLastController) {
            int pad = code >= InputCodeController2 ? 1 : 0;
            veyInputCode offset = code - (pad ? InputCodeController2 : InputCodeController1);
            const DIJOYSTATE2& state = pads[pad];
            LONG value;
            // An absent controller's bindings are passed over, without even a release.
            if (!present[pad]) {
            } else if (offset < InputCodeHat0 || (offset >= InputCodeSlider0 && offset < InputCodeButton0)) {
                // An axis passes its value as the kind, for example -600; a slider passes -1.
                // There is no report when the axis falls back into the dead band.
                if (AxisTest(state, offset, &value))
                    Report(binding, offset < InputCodeHat0 ? (int)value : -1, now);
            } else if (offset < InputCodeSlider0) {
                DWORD hat = state.rgdwPOV[offset - InputCodeHat0];
                if (HatActive(hat))
                    Report(binding, (int)hat, now);
            } else {
                bool down = state.rgbButtons[offset - InputCodeButton0] & 0x80;
                Report(binding, down ? veyInputEvent::Pressed : veyInputEvent::Released, now);
            }
        }
        // An action that removed bindings has rebuilt the list: the new ones report next poll.
        if (removals != removalsBefore)
            break;
        // The action may have freed the following node; it is used only when no removal happened.
        node = following;
    }
    return S_OK;
}

veyInputCode veyInput::FirstActive(const BYTE* keys, const DIMOUSESTATE2& mouseState, const DIJOYSTATE2* pads,
                                   const bool* present)
{
    // The order decides when several inputs are active: keys, mouse buttons, wheel, then each
    // controller's axes, hats and buttons.
    for (veyInputCode key = 0; key < 256; ++key)
        if (keys[key] & 0x80)
            return key;
    for (veyInputCode button = 0; button < 4; ++button)
        if (mouseState.rgbButtons[button] & 0x80)
            return InputCodeMouseButton0 + button;
    if (mouseState.lZ > 0)
        return InputCodeWheelForward;
    if (mouseState.lZ < 0)
        return InputCodeWheelBack;
    for (int pad = 0; pad < 2; ++pad) {
        if (!present[pad])
            continue;
        const DIJOYSTATE2& state = pads[pad];
        veyInputCode base = pad ? InputCodeController2 : InputCodeController1;
        // Each axis with the code of its -1000 end, then of its +1000 end.
        struct Extreme {
            LONG value;
            veyInputCode low;
            veyInputCode high;
        };
        const Extreme axes[] = {
            {state.lX, 0, 1},   {state.lY, 2, 3},   {state.lZ, 5, 4},
            {state.lRx, 6, 7},  {state.lRy, 8, 9},  {state.lRz, 10, 11},
            {state.rglSlider[0], 17, 16}, {state.rglSlider[1], 19, 18},
        };
        for (const Extreme& axis : axes) {
            // Only the exact ends count, 1000 away from the centre, so a resting or half-moved
            // stick is not taken as the choice.
            if (axis.value == -kAxisRange)
                return base + axis.low;
            if (axis.value == kAxisRange)
                return base + axis.high;
        }
        for (veyInputCode hat = 0; hat < 4; ++hat)
            if (HatActive(state.rgdwPOV[hat]))
                return base + InputCodeHat0 + hat;
        for (veyInputCode button = 0; button < 32; ++button)
            if (state.rgbButtons[button] & 0x80)
                return base + InputCodeButton0 + button;
    }
    return NoInput;
}

veyInputCode veyInput::WaitForAnyInput()
{
    // The sum may wrap past 0; IsLater copes as long as the wait is under half the clock's span.
    DWORD deadline = WaitNow() + kWaitMilliseconds;
    IDirectInputDevice8A* controllers[2] = {controller1, controller2};
    bool present[2] = {controller1 != nullptr, controller2 != nullptr};
    while (IsLater(deadline, WaitNow())) {
        BYTE keys[256] = {};
        DIMOUSESTATE2 mouseState{};
        DIJOYSTATE2 pads[2] = {};
        // A device that cannot be read ends the wait at once with NoInput, the same answer as a
        // timeout.
        if (keyboard && FAILED(keyboard->GetDeviceState(sizeof(keys), keys)))
            return NoInput;
        if (mouse && FAILED(mouse->GetDeviceState(sizeof(mouseState), &mouseState)))
            return NoInput;
        for (int pad = 0; pad < 2; ++pad) {
            if (!present[pad])
                continue;
            controllers[pad]->Poll();
            if (FAILED(controllers[pad]->GetDeviceState(sizeof(DIJOYSTATE2), &pads[pad])))
                return NoInput;
        }
        veyInputCode code = FirstActive(keys, mouseState, pads, present);
        if (code != NoInput)
            return code;
    }
    return NoInput;
}

} // namespace VEY
