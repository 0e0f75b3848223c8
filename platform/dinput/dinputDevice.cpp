// One device: its set-up, the acquisition protocol and its immediate and buffered data.
#include "platform/dinput/dinputKeys.h"
#include "platform/dinput/dinputLocal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dinputLayer {
namespace {

// DirectInput's default range of an absolute axis.
constexpr LONG kDefaultRangeMin = 0;
constexpr LONG kDefaultRangeMax = 65535;

// A row's place in kJoystickAxes is the SDL axis index. The row gives that axis its type GUID, the
// byte offset of its LONG in the joystick state and the name EnumObjects shows. FillJoystickLocked
// writes through the offset, so it must stay inside DIJOYSTATE2.
struct AxisSlot {
    const GUID* guid;
    DWORD offset;
    const char* name;
};

// SDL's axes in order fill the platform's X, Y, Z, rotations and the two sliders.
const AxisSlot kJoystickAxes[] = {
    {&GUID_XAxis, DIJOFS_X, "X Axis"},       {&GUID_YAxis, DIJOFS_Y, "Y Axis"},
    {&GUID_ZAxis, DIJOFS_Z, "Z Axis"},       {&GUID_RxAxis, DIJOFS_RX, "X Rotation"},
    {&GUID_RyAxis, DIJOFS_RY, "Y Rotation"}, {&GUID_RzAxis, DIJOFS_RZ, "Z Rotation"},
    {&GUID_Slider, DIJOFS_SLIDER(0), "Slider"}, {&GUID_Slider, DIJOFS_SLIDER(1), "Slider"},
};
// DIJOYSTATE2 has room for four hats and 128 buttons. BuildObjects cuts a controller's counts to
// these limits, which keeps the offsets it makes inside the structure.
constexpr int kMaxPovs = 4;
constexpr int kMaxButtons = 128;

// Maps SDL's -32768..32767 onto low..high, reaching both ends exactly. Adding 32767, about half
// the divisor, rounds to the nearest step. With a range of -1000..1000, an axis at 0 gives (32768
// * 2000 + 32767) / 65535 = 1000, and -1000 + 1000 = 0.
LONG ScaleAxis(Sint16 value, LONG low, LONG high)
{
    // Worked out in 64 bits because high - low can pass what a LONG holds, for example with limits
    // of -2000000000 and 2000000000.
    long long span = (long long)high - low;
    return (LONG)(low + ((long long)(value + 32768) * span + 32767) / 65535);
}

// SDL's hat bits as the platform's direction in hundredths of a degree, clockwise from up.
DWORD PovFromHat(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // A centred hat reads as no direction. Zero cannot stand for it, because zero means up.
    default: return 0xFFFFFFFF;
    }
}

// A property arrives as a pointer to its header alone, so this check comes before the callers cast
// it to the larger DIPROPDWORD or DIPROPRANGE. Both sizes must match exactly.
bool PropertyHeaderIs(const DIPROPHEADER& header, DWORD size)
{
    return header.dwSize == size && header.dwHeaderSize == sizeof(DIPROPHEADER);
}

const char* KindName(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::Keyboard: return "keyboard";
    case DeviceKind::Mouse: return "mouse";
    default: return "game controller";
    }
}

} // namespace

// Takes the hub reference first and registers last, so the hub hands events only to a device whose
// object list is built. For a keyboard or mouse the joystick is null and joystickId stays -1.
InputDevice::InputDevice(DeviceKind kind, const DIDEVICEINSTANCEA& instance, SDL_Joystick* joystick)
    : kind(kind), instance(instance), joystick(joystick)
{
    AddHubReference();
    if (joystick)
        joystickId = SDL_JoystickInstanceID(joystick);
    BuildObjects();
    RegisterDevice(this);
}

// The order matters. Leaving the hub's list first stops events from reaching a half-destroyed
// device, the joystick is closed while this device still holds SDL's joysticks up, and the hub
// reference, whose loss may shut them down, goes last.
InputDevice::~InputDevice()
{
    UnregisterDevice(this);
    {
        Hub& hub = GetHub();
        std::lock_guard<std::recursive_mutex> guard(hub.lock);
        // A device released while still acquired would otherwise leave the pointer hidden.
        ReleaseMouseModeLocked();
    }
    if (joystick)
        SDL_JoystickClose(joystick);
    DropHubReference();
}

HRESULT InputDevice::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectInputDevice8A))
        return ComHandOut<IDirectInputDevice8A>(this, object);
    return E_NOINTERFACE;
}

ULONG InputDevice::Release()
{
    // The count is kept in a local because the object may be gone by the time it is returned.
    ULONG left = references.Drop();
    if (left == 0)
        delete this;
    return left;
}

// Fills the list that enumeration, capabilities, properties and joystick reads all work from. It
// runs once, from the constructor, so pointers into the vector stay valid later. Each type joins
// DIDFT_ bits with an instance number, and for a controller that number is also the SDL index used
// to read the object.
void InputDevice::BuildObjects()
{
    switch (kind) {
    case DeviceKind::Keyboard:
        // Starts at 1 because code 0 stands for no key. The code serves as both offset and
        // instance, matching the index into hub.keys.
        for (int dik = 1; dik < 256; ++dik) {
            SDL_Scancode scancode = SdlScancodeFromDik((BYTE)dik);
            if (scancode != SDL_SCANCODE_UNKNOWN)
                objects.push_back({GUID_Key, (DWORD)dik, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(dik),
                                   SDL_GetScancodeName(scancode)});
        }
        break;
    case DeviceKind::Mouse: {
        const char* axes[] = {"X-axis", "Y-axis", "Wheel"};
        const GUID* guids[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis};
        // The mouse state begins with three LONGs, so the axes lie at offsets 0, 4 and 8.
        for (int axis = 0; axis < 3; ++axis)
            objects.push_back({*guids[axis], (DWORD)axis * 4, DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(axis), axes[axis]});
        for (int button = 0; button < 8; ++button)
            objects.push_back({GUID_Button, DIMOFS_BUTTON0 + button, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(button),
                               "Button " + std::to_string(button)});
        break;
    }
    case DeviceKind::Joystick: {
        // Axes past the end of the table have no slot in the state and are dropped: a controller
        // with ten axes reports eight.
        int axes = std::min(SDL_JoystickNumAxes(joystick), (int)(sizeof(kJoystickAxes) / sizeof(kJoystickAxes[0])));
        for (int axis = 0; axis < axes; ++axis) {
            DeviceObject object{*kJoystickAxes[axis].guid, kJoystickAxes[axis].offset,
                                DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(axis), kJoystickAxes[axis].name};
            object.rangeMin = kDefaultRangeMin;
            object.rangeMax = kDefaultRangeMax;
            objects.push_back(object);
        }
        int povs = std::min(SDL_JoystickNumHats(joystick), kMaxPovs);
        for (int pov = 0; pov < povs; ++pov)
            objects.push_back({GUID_POV, (DWORD)DIJOFS_POV(pov), DIDFT_POV | DIDFT_MAKEINSTANCE(pov),
                               "Hat Switch " + std::to_string(pov)});
        int buttons = std::min(SDL_JoystickNumButtons(joystick), kMaxButtons);
        for (int button = 0; button < buttons; ++button)
            objects.push_back({GUID_Button, (DWORD)DIJOFS_BUTTON(button), DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(button),
                               "Button " + std::to_string(button)});
        break;
    }
    }
}

HRESULT InputDevice::GetCapabilities(LPDIDEVCAPS caps)
{
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) {
        fprintf(stderr, "IDirectInputDevice8::GetCapabilities: no DIDEVCAPS of the right size\n");
        return DIERR_INVALIDPARAM;
    }
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    // The memset below wipes the caller's dwSize as well, so it is kept aside and put back.
    DWORD size = caps->dwSize;
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = size;
    caps->dwDevType = instance.dwDevType;
    bool attached = !joystick || SDL_JoystickGetAttached(joystick);
    caps->dwFlags = (attached ? DIDC_ATTACHED : 0) | (joystick ? DIDC_POLLEDDEVICE : 0);
    for (const DeviceObject& object : objects) {
        BYTE type = DIDFT_GETTYPE(object.type);
        // DIDFT_AXIS covers absolute and relative axes and DIDFT_BUTTON push and toggle buttons,
        // so the same tests count mouse and joystick objects.
        if (type & DIDFT_AXIS)
            ++caps->dwAxes;
        else if (type & DIDFT_BUTTON)
            ++caps->dwButtons;
        else if (type & DIDFT_POV)
            ++caps->dwPOVs;
    }
    return DI_OK;
}

HRESULT InputDevice::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags)
{
    if (!callback) {
        fprintf(stderr, "IDirectInputDevice8::EnumObjects: no callback\n");
        return DIERR_INVALIDPARAM;
    }
    // Only the type bits of flags filter the list. With none of them set, as in DIDFT_ALL, every
    // object is reported.
    BYTE wanted = DIDFT_GETTYPE(flags);
    // The matches are copied under the lock and handed out after it is released, so a slow
    // callback does not hold up incoming events.
    std::vector<DIDEVICEOBJECTINSTANCEA> found;
    {
        Hub& hub = GetHub();
        std::lock_guard<std::recursive_mutex> guard(hub.lock);
        for (const DeviceObject& object : objects) {
            if (wanted && !(DIDFT_GETTYPE(object.type) & wanted))
                continue;
            DIDEVICEOBJECTINSTANCEA info{};
            info.dwSize = sizeof(info);
            info.guidType = object.guidType;
            info.dwOfs = object.offset;
            info.dwType = object.type;
            snprintf(info.tszName, sizeof(info.tszName), "%s", object.name.c_str());
            found.push_back(info);
        }
    }
    // The callback may call back into the device (SetProperty while enumerating axes).
    for (const DIDEVICEOBJECTINSTANCEA& info : found)
        if (callback(&info, context) == DIENUM_STOP)
            break;
    return DI_OK;
}

// Finds the object a header names by offset or by id, or null if none matches or dwHow is of
// another kind. An id must share a type bit besides its instance, since instances restart for each
// kind: axis 0 and button 0 both have instance 0.
DeviceObject* InputDevice::FindObjectLocked(const DIPROPHEADER& header)
{
    for (DeviceObject& object : objects) {
        if (header.dwHow == DIPH_BYOFFSET && object.offset == header.dwObj)
            return &object;
        if (header.dwHow == DIPH_BYID && DIDFT_GETINSTANCE(object.type) == DIDFT_GETINSTANCE(header.dwObj) &&
            (DIDFT_GETTYPE(object.type) & DIDFT_GETTYPE(header.dwObj)))
            return &object;
    }
    return nullptr;
}

// Reads back the buffer size or an axis range. Unlike SetProperty, it also works while the device
// is acquired.
HRESULT InputDevice::GetProperty(REFGUID property, LPDIPROPHEADER header)
{
    if (!header) {
        fprintf(stderr, "IDirectInputDevice8::GetProperty: no property header\n");
        return DIERR_INVALIDPARAM;
    }
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    if (IsEqualGUID(property, DIPROP_BUFFERSIZE)) {
        if (!PropertyHeaderIs(*header, sizeof(DIPROPDWORD)) || header->dwHow != DIPH_DEVICE) {
            fprintf(stderr, "IDirectInputDevice8::GetProperty: DIPROP_BUFFERSIZE needs a DIPROPDWORD for the device\n");
            return DIERR_INVALIDPARAM;
        }
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = bufferSize;
        return DI_OK;
    }
    if (IsEqualGUID(property, DIPROP_RANGE)) {
        // Each axis can have a range of its own, so the device as a whole has no single answer and
        // the header must name one object.
        if (!PropertyHeaderIs(*header, sizeof(DIPROPRANGE)) || header->dwHow == DIPH_DEVICE) {
            fprintf(stderr, "IDirectInputDevice8::GetProperty: DIPROP_RANGE needs a DIPROPRANGE for one object\n");
            return DIERR_INVALIDPARAM;
        }
        DeviceObject* object = FindObjectLocked(*header);
        if (!object)
            return DIERR_OBJECTNOTFOUND;
        if (!(DIDFT_GETTYPE(object->type) & DIDFT_ABSAXIS))
            return DIERR_UNSUPPORTED;
        auto* range = reinterpret_cast<DIPROPRANGE*>(header);
        range->lMin = object->rangeMin;
        range->lMax = object->rangeMax;
        return DI_OK;
    }
    fprintf(stderr, "IDirectInputDevice8::GetProperty: property %u is not provided\n", (unsigned)property.Data1);
    return DIERR_UNSUPPORTED;
}

HRESULT InputDevice::SetProperty(REFGUID property, LPCDIPROPHEADER header)
{
    if (!header) {
        fprintf(stderr, "IDirectInputDevice8::SetProperty: no property header\n");
        return DIERR_INVALIDPARAM;
    }
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    // Settings are fixed for the length of an acquisition. This looks at the flag alone, without
    // testing the focus again.
    if (acquired)
        return DIERR_ACQUIRED;
    if (IsEqualGUID(property, DIPROP_BUFFERSIZE)) {
        if (!PropertyHeaderIs(*header, sizeof(DIPROPDWORD)) || header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
            fprintf(stderr, "IDirectInputDevice8::SetProperty: DIPROP_BUFFERSIZE needs a DIPROPDWORD for the device\n");
            return DIERR_INVALIDPARAM;
        }
        if (kind == DeviceKind::Joystick) {
            fprintf(stderr, "IDirectInputDevice8::SetProperty: game controllers are read by state, not buffered\n");
            return DIERR_UNSUPPORTED;
        }
        // Shrinking the buffer keeps the oldest events: with ten waiting and a new size of four,
        // the first four stay. A size of 0 empties it and turns buffering off, after which
        // GetDeviceData answers DIERR_NOTBUFFERED.
        bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        while (buffer.size() > bufferSize)
            buffer.pop_back();
        return DI_OK;
    }
    if (IsEqualGUID(property, DIPROP_RANGE)) {
        if (!PropertyHeaderIs(*header, sizeof(DIPROPRANGE))) {
            fprintf(stderr, "IDirectInputDevice8::SetProperty: DIPROP_RANGE needs a DIPROPRANGE\n");
            return DIERR_INVALIDPARAM;
        }
        const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
        // Equal or reversed limits are refused, so ScaleAxis works with a positive span.
        if (range->lMin >= range->lMax) {
            fprintf(stderr, "IDirectInputDevice8::SetProperty: empty range %d..%d\n", (int)range->lMin,
                    (int)range->lMax);
            return DIERR_INVALIDPARAM;
        }
        if (kind != DeviceKind::Joystick) {
            fprintf(stderr, "IDirectInputDevice8::SetProperty: the %s has no absolute axes\n", KindName(kind));
            return DIERR_UNSUPPORTED;
        }
        // Addressing the whole device sets every absolute axis at once; hats and buttons are
        // passed over.
        if (header->dwHow == DIPH_DEVICE) {
            if (header->dwObj != 0)
                return DIERR_INVALIDPARAM;
            for (DeviceObject& object : objects) {
                if (DIDFT_GETTYPE(object.type) & DIDFT_ABSAXIS) {
                    object.rangeMin = range->lMin;
                    object.rangeMax = range->lMax;
                }
            }
            return DI_OK;
        }
        DeviceObject* object = FindObjectLocked(*header);
        if (!object)
            return DIERR_OBJECTNOTFOUND;
        if (!(DIDFT_GETTYPE(object->type) & DIDFT_ABSAXIS))
            return DIERR_UNSUPPORTED;
        object->rangeMin = range->lMin;
        object->rangeMax = range->lMax;
        return DI_OK;
    }
    fprintf(stderr, "IDirectInputDevice8::SetProperty: property %u is not provided\n", (unsigned)property.Data1);
    return DIERR_UNSUPPORTED;
}

// Starts the delivery of input. It needs a data format, an attached controller, the focus if the
// device is a foreground one, and no rival exclusive holder. A refusal for one of the last three
// leaves a pending loss in place for the next read to report.
HRESULT InputDevice::Acquire()
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    if (!format) {
        fprintf(stderr, "IDirectInputDevice8::Acquire: the %s has no data format\n", KindName(kind));
        return DIERR_INVALIDPARAM;
    }
    // IsActiveLocked may find that the focus has gone and clear the flag. The call then goes on as
    // a fresh attempt instead of answering DI_NOEFFECT.
    if (acquired && IsActiveLocked())
        return DI_NOEFFECT;
    if (joystick && !SDL_JoystickGetAttached(joystick))
        return DIERR_UNPLUGGED;
    if ((cooperation & DISCL_FOREGROUND) && ForegroundWindowLocked() != window)
        return DIERR_OTHERAPPHASPRIO;
    if (cooperation & DISCL_EXCLUSIVE) {
        // Two holders clash only if both are exclusive. Keyboards and mice all have joystickId -1,
        // so their kind alone decides, while two different controllers do not block each other.
        for (InputDevice* other : hub.devices)
            if (other != this && other->kind == kind && other->joystickId == joystickId && other->acquired &&
                (other->cooperation & DISCL_EXCLUSIVE))
                return DIERR_OTHERAPPHASPRIO;
    }
    acquired = true;
    lost = false;
    // Events and movement from an earlier acquisition must not show up in this one. Key and button
    // states live in the hub and are not reset, so a key the hub has seen go down reads as held at
    // once.
    buffer.clear();
    overflowed = false;
    std::memset(delta, 0, sizeof(delta));
    // An exclusive mouse owns the pointer: hidden, and moving without bounds.
    if (kind == DeviceKind::Mouse && (cooperation & DISCL_EXCLUSIVE) && !hub.twin && SDL_WasInit(SDL_INIT_VIDEO))
        relativeMouse = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
    return DI_OK;
}

// Clears a pending loss too, so after a program gives the device up itself the next read answers
// DIERR_NOTACQUIRED and not DIERR_INPUTLOST.
HRESULT InputDevice::Unacquire()
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    lost = false;
    if (!acquired)
        return DI_NOEFFECT;
    acquired = false;
    ReleaseMouseModeLocked();
    return DI_OK;
}

// More than a query: an acquired device whose controller is unplugged, or whose foreground window
// has lost the focus, is turned into a lost one here. Reads and the hub's event delivery therefore
// call it before relying on the flag.
bool InputDevice::IsActiveLocked()
{
    if (!acquired)
        return false;
    if (joystick && !SDL_JoystickGetAttached(joystick))
        LoseLocked();
    else if ((cooperation & DISCL_FOREGROUND) && ForegroundWindowLocked() != window)
        LoseLocked();
    return acquired;
}

// Ends the acquisition without the program asking. The lost flag stays until a read or Poll
// reports it, or Acquire or Unacquire clears it. Buffered events remain but cannot be read, and
// the next Acquire discards them.
void InputDevice::LoseLocked()
{
    if (!acquired)
        return;
    acquired = false;
    lost = true;
    ReleaseMouseModeLocked();
}

void InputDevice::ReleaseMouseModeLocked()
{
    // The flag is set only when this device switched relative mode on itself, so losing or
    // releasing another mouse device does not end the mode.
    if (!relativeMouse)
        return;
    relativeMouse = false;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetRelativeMouseMode(SDL_FALSE);
}

// Sums movement between two state reads: motions of 3 and -1 read as 2. The sum is separate from
// the event buffer, so GetDeviceData does not use it up.
void InputDevice::AddDeltaLocked(int axis, LONG value)
{
    delta[axis] += value;
}

void InputDevice::PushLocked(DWORD offset, DWORD data, DWORD time, DWORD sequence)
{
    // With no buffer the program reads by state only, and skipped events do not count as an
    // overflow.
    if (bufferSize == 0)
        return;
    // A full buffer loses the newest events, and the next read says so.
    if (buffer.size() >= bufferSize) {
        overflowed = true;
        return;
    }
    buffer.push_back(DIDEVICEOBJECTDATA{offset, data, time, sequence, 0});
}

DWORD InputDevice::FormatSizeLocked() const
{
    return format ? format->dwDataSize : 0;
}

// Builds the full state from what SDL_JoystickUpdate last gathered. Objects the controller lacks
// keep their starting values.
void InputDevice::FillJoystickLocked(DIJOYSTATE2& state)
{
    std::memset(&state, 0, sizeof(state));
    // Hats start as centred, because the zero left by the memset would read as held up.
    for (DWORD& pov : state.rgdwPOV)
        pov = 0xFFFFFFFF;
    BYTE* bytes = reinterpret_cast<BYTE*>(&state);
    for (const DeviceObject& object : objects) {
        int index = DIDFT_GETINSTANCE(object.type);
        BYTE type = DIDFT_GETTYPE(object.type);
        if (type & DIDFT_ABSAXIS) {
            LONG value = ScaleAxis(SDL_JoystickGetAxis(joystick, index), object.rangeMin, object.rangeMax);
            // The offset comes from the object list, so the value is copied in as bytes instead of
            // being assigned to a named field.
            std::memcpy(bytes + object.offset, &value, sizeof(value));
        } else if (type & DIDFT_POV) {
            DWORD value = PovFromHat(SDL_JoystickGetHat(joystick, index));
            std::memcpy(bytes + object.offset, &value, sizeof(value));
        } else if (type & DIDFT_BUTTON) {
            bytes[object.offset] = SDL_JoystickGetButton(joystick, index) ? 0x80 : 0;
        }
    }
}

HRESULT InputDevice::GetDeviceState(DWORD size, LPVOID data)
{
    if (kind == DeviceKind::Joystick) {
        // The input is refreshed before the hub lock is taken, since GatherWindowEvents must be
        // called without it.
        if (JoysticksAvailable())
            SDL_JoystickUpdate();
    } else {
        GatherWindowEvents();
    }
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    if (!data || !format) {
        fprintf(stderr, "IDirectInputDevice8::GetDeviceState: %s\n", data ? "no data format set" : "no buffer");
        return DIERR_INVALIDPARAM;
    }
    // The caller's buffer is a bare pointer, and this comparison is what ties the copies below to
    // its stated size.
    if (size != FormatSizeLocked()) {
        fprintf(stderr, "IDirectInputDevice8::GetDeviceState: %u bytes asked of the %s, its format has %u\n",
                (unsigned)size, KindName(kind), (unsigned)FormatSizeLocked());
        return DIERR_INVALIDPARAM;
    }
    IsActiveLocked();
    // A loss is reported once. The first read after it gives DIERR_INPUTLOST, the following ones
    // DIERR_NOTACQUIRED, until the program acquires the device again.
    if (lost) {
        lost = false;
        return DIERR_INPUTLOST;
    }
    if (!acquired)
        return DIERR_NOTACQUIRED;
    switch (kind) {
    case DeviceKind::Keyboard:
        // The keyboard format is one byte for each of the 256 key codes, the same layout as
        // hub.keys.
        std::memcpy(data, hub.keys, sizeof(hub.keys));
        break;
    case DeviceKind::Mouse: {
        DIMOUSESTATE2 state{};
        state.lX = delta[0];
        state.lY = delta[1];
        state.lZ = delta[2];
        std::memcpy(state.rgbButtons, hub.mouseButtons, sizeof(state.rgbButtons));
        // DIMOUSESTATE has the same layout as the start of DIMOUSESTATE2, so one copy serves both
        // formats; the shorter ends after four buttons.
        std::memcpy(data, &state, size);
        // Movement counts from the last read, so a second read without motion in between gives
        // zeros, while held buttons still read as down.
        std::memset(delta, 0, sizeof(delta));
        break;
    }
    case DeviceKind::Joystick: {
        DIJOYSTATE2 state;
        FillJoystickLocked(state);
        // The shorter joystick format is likewise the start of the longer one and ends after 32
        // buttons, so higher buttons are left out of it.
        std::memcpy(data, &state, size);
        break;
    }
    }
    return DI_OK;
}

// Hands out buffered events, oldest first. On entry inOut holds the room in records, on return the
// number taken. A null data pointer skips the copy but still removes events unless DIGDD_PEEK is
// set: with five waiting and a count of three, two remain.
HRESULT InputDevice::GetDeviceData(DWORD objectSize, LPDIDEVICEOBJECTDATA data, LPDWORD inOut, DWORD flags)
{
    if (kind != DeviceKind::Joystick)
        GatherWindowEvents();
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    if (!inOut || objectSize != sizeof(DIDEVICEOBJECTDATA)) {
        fprintf(stderr, "IDirectInputDevice8::GetDeviceData: needs a count and DIDEVICEOBJECTDATA records\n");
        return DIERR_INVALIDPARAM;
    }
    if (bufferSize == 0)
        return DIERR_NOTBUFFERED;
    IsActiveLocked();
    if (lost) {
        lost = false;
        return DIERR_INPUTLOST;
    }
    if (!acquired)
        return DIERR_NOTACQUIRED;
    DWORD count = (DWORD)std::min<size_t>(*inOut, buffer.size());
    if (data)
        std::copy(buffer.begin(), buffer.begin() + count, data);
    *inOut = count;
    // Taken before the flag is cleared below. A peek leaves both the events and the overflow mark
    // for the next read.
    HRESULT result = overflowed ? DI_BUFFEROVERFLOW : DI_OK;
    if (!(flags & DIGDD_PEEK)) {
        buffer.erase(buffer.begin(), buffer.begin() + count);
        overflowed = false;
    }
    return result;
}

HRESULT InputDevice::SetDataFormat(LPCDIDATAFORMAT wanted)
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    if (acquired)
        return DIERR_ACQUIRED;
    // Formats are compared by address, so a copy of a standard format is refused. The reads fill
    // fixed structures and do not interpret a format's object table, and storing the pointer
    // relies on the format outliving the call.
    bool fits = false;
    switch (kind) {
    case DeviceKind::Keyboard: fits = wanted == &c_dfDIKeyboard; break;
    case DeviceKind::Mouse: fits = wanted == &c_dfDIMouse || wanted == &c_dfDIMouse2; break;
    case DeviceKind::Joystick: fits = wanted == &c_dfDIJoystick || wanted == &c_dfDIJoystick2; break;
    }
    if (!fits) {
        fprintf(stderr, "IDirectInputDevice8::SetDataFormat: not a standard format of the %s\n", KindName(kind));
        return DIERR_INVALIDPARAM;
    }
    format = wanted;
    return DI_OK;
}

HRESULT InputDevice::SetCooperativeLevel(HWND target, DWORD flags)
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    if (acquired)
        return DIERR_ACQUIRED;
    const DWORD known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND | DISCL_NOWINKEY;
    bool exclusive = flags & DISCL_EXCLUSIVE;
    bool foreground = flags & DISCL_FOREGROUND;
    // Each pair needs exactly one of its flags. Both set or both clear makes the two sides equal,
    // and the call is refused; bits outside the known set are refused too.
    if ((flags & ~known) || exclusive == !!(flags & DISCL_NONEXCLUSIVE) ||
        foreground == !!(flags & DISCL_BACKGROUND)) {
        fprintf(stderr, "IDirectInputDevice8::SetCooperativeLevel: flags 0x%x need one of exclusive and "
                        "non-exclusive and one of foreground and background\n",
                (unsigned)flags);
        return DIERR_INVALIDPARAM;
    }
    if (kind != DeviceKind::Joystick && exclusive && !foreground) {
        fprintf(stderr, "IDirectInputDevice8::SetCooperativeLevel: the %s cannot be exclusive in the background\n",
                KindName(kind));
        return DIERR_UNSUPPORTED;
    }
    // Only a non-exclusive background device can do without a usable window, since no focus test
    // will be made for it.
    if ((exclusive || foreground) && !IsUsableWindowLocked(target)) {
        fprintf(stderr, "IDirectInputDevice8::SetCooperativeLevel: no window of this program\n");
        return DIERR_INVALIDPARAM;
    }
    window = target;
    cooperation = flags;
    return DI_OK;
}

HRESULT InputDevice::GetDeviceInfo(LPDIDEVICEINSTANCEA info)
{
    if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) {
        fprintf(stderr, "IDirectInputDevice8::GetDeviceInfo: no DIDEVICEINSTANCE of the right size\n");
        return DIERR_INVALIDPARAM;
    }
    *info = instance;
    return DI_OK;
}

// Refreshes a controller's values and reports a loss in the same way as the reads do, which also
// uses the report up: a read straight after it answers DIERR_NOTACQUIRED.
HRESULT InputDevice::Poll()
{
    if (kind == DeviceKind::Joystick && JoysticksAvailable())
        SDL_JoystickUpdate();
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    if (!format)
        return DIERR_NOTINITIALIZED;
    IsActiveLocked();
    if (lost) {
        lost = false;
        return DIERR_INPUTLOST;
    }
    if (!acquired)
        return DIERR_NOTACQUIRED;
    // Keyboards and mice are fed by window events, so polling them has no effect and the result
    // says so.
    return kind == DeviceKind::Joystick ? DI_OK : DI_NOEFFECT;
}

} // namespace dinputLayer
