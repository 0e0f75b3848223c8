// The DirectInput object: creation, device enumeration and the standard data formats.
#include "platform/dinput/dinputLocal.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <new>

// Told apart by address; the sizes are those of the states they fill.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 0, nullptr};
// The object count is 0 and the table is null in each of these formats, so a format carries only
// its axis mode and state size. Mouse axes are marked as relative movement.
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                  sizeof(DIMOUSESTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                   sizeof(DIMOUSESTATE2), 0, nullptr};
// The joystick formats are marked absolute, since a stick reports a position where a mouse reports
// movement.
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS,
                                     sizeof(DIJOYSTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS,
                                      sizeof(DIJOYSTATE2), 0, nullptr};

namespace dinputLayer {
namespace {

// Our joystick instances carry SDL's instance id in Data1 and this mark in the rest.
constexpr uint16_t kJoystickMark2 = 0x5645;
constexpr uint16_t kJoystickMark3 = 0x594A;
// All eight bytes are filled, terminator included, because JoystickIdFromGuid compares the whole
// of Data4.
constexpr uint8_t kJoystickMark4[8] = {'c', 'o', 'n', 't', 'r', 'o', 'l', 0};

// Describes the keyboard or the mouse from fixed values without asking SDL. Any kind other than
// Keyboard is described as the mouse, so joysticks must go through JoystickInstance.
DIDEVICEINSTANCEA SystemInstance(DeviceKind kind)
{
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    bool keyboard = kind == DeviceKind::Keyboard;
    info.guidInstance = keyboard ? GUID_SysKeyboard : GUID_SysMouse;
    info.guidProduct = info.guidInstance;
    info.dwDevType = keyboard ? DI8DEVTYPE_KEYBOARD : DI8DEVTYPE_MOUSE;
    snprintf(info.tszInstanceName, sizeof(info.tszInstanceName), "%s", keyboard ? "Keyboard" : "Mouse");
    snprintf(info.tszProductName, sizeof(info.tszProductName), "%s", keyboard ? "Keyboard" : "Mouse");
    // Page 1 is the generic desktop page of the HID usage tables, where 6 is a keyboard and 2 a
    // mouse.
    info.wUsagePage = 1;
    info.wUsage = keyboard ? 6 : 2;
    return info;
}

// Takes a device index, which is good only for the current list of joysticks. The instance GUID is
// therefore built from SDL's instance id, which stays with the joystick while others come and go.
DIDEVICEINSTANCEA JoystickInstance(int index)
{
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    info.guidInstance = JoystickInstanceGuid(SDL_JoystickGetDeviceInstanceID(index));
    SDL_JoystickGUID product = SDL_JoystickGetDeviceGUID(index);
    static_assert(sizeof(product.data) == sizeof(GUID), "a joystick GUID fills a GUID");
    std::memcpy(&info.guidProduct, product.data, sizeof(GUID));
    bool pad = SDL_JoystickGetDeviceType(index) == SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The type sits in the low byte and the subtype in the byte above it, hence the shift by 8.
    // ClassTakes looks at the type alone, so the subtype and the HID flag do not affect filtering.
    info.dwDevType = (pad ? DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8)
                          : DI8DEVTYPE_JOYSTICK | (DI8DEVTYPEJOYSTICK_STANDARD << 8)) |
                     DIDEVTYPE_HID;
    // SDL may have no name for a joystick and return null, which must not reach "%s". A long name
    // is cut to the field and still terminated.
    const char* name = SDL_JoystickNameForIndex(index);
    snprintf(info.tszInstanceName, sizeof(info.tszInstanceName), "%s", name ? name : "Game controller");
    snprintf(info.tszProductName, sizeof(info.tszProductName), "%s", name ? name : "Game controller");
    info.wUsagePage = 1;
    info.wUsage = pad ? 5 : 4;
    return info;
}

// `wanted` is either a device class or a single device type. The game controller class takes
// joysticks and gamepads alike, whereas DI8DEVTYPE_GAMEPAD falls to the default case and takes
// gamepads only.
bool ClassTakes(DWORD wanted, DWORD devType)
{
    BYTE type = GET_DIDEVICE_TYPE(devType);
    switch (wanted) {
    case DI8DEVCLASS_ALL: return true;
    case DI8DEVCLASS_POINTER: return type == DI8DEVTYPE_MOUSE;
    case DI8DEVCLASS_KEYBOARD: return type == DI8DEVTYPE_KEYBOARD;
    case DI8DEVCLASS_GAMECTRL: return type == DI8DEVTYPE_JOYSTICK || type == DI8DEVTYPE_GAMEPAD;
    default: return type == wanted;
    }
}

// The device index of an attached joystick, or -1.
int JoystickIndex(SDL_JoystickID id)
{
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == id)
            return index;
    return -1;
}

class DirectInput8 final : public IDirectInput8A {
public:
    // One hub reference is held for the life of the object, however many COM references there are,
    // and the destructor gives it back.
    DirectInput8() { AddHubReference(); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectInput8A))
            return ComHandOut<IDirectInput8A>(this, object);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return references.Add(); }
    ULONG Release() override
    {
        ULONG left = references.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    // Matches the GUID against the two system devices first, then against our joystick mark.
    // `*device` is null on every failure past the first check, and the new device is handed over
    // with the reference it was created with.
    HRESULT CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) override
    {
        if (!device) {
            fprintf(stderr, "IDirectInput8::CreateDevice: nowhere to put the device\n");
            return DIERR_INVALIDPARAM;
        }
        *device = nullptr;
        if (outer)
            return DIERR_NOAGGREGATION;
        InputDevice* made = nullptr;
        SDL_JoystickID id;
        if (IsEqualGUID(guid, GUID_SysKeyboard)) {
            made = new (std::nothrow) InputDevice(DeviceKind::Keyboard, SystemInstance(DeviceKind::Keyboard), nullptr);
        } else if (IsEqualGUID(guid, GUID_SysMouse)) {
            // System devices have no SDL handle, so the joystick argument is null.
            made = new (std::nothrow) InputDevice(DeviceKind::Mouse, SystemInstance(DeviceKind::Mouse), nullptr);
        } else if (JoystickIdFromGuid(guid, &id) && JoysticksAvailable()) {
            // The GUID holds an instance id but SDL opens by index, so the id is looked up afresh.
            // A controller unplugged since it was enumerated is caught here.
            int index = JoystickIndex(id);
            if (index < 0) {
                fprintf(stderr, "IDirectInput8::CreateDevice: the game controller is no longer attached\n");
                return DIERR_DEVICENOTREG;
            }
            SDL_Joystick* joystick = SDL_JoystickOpen(index);
            if (!joystick) {
                fprintf(stderr, "IDirectInput8::CreateDevice: cannot open the game controller: %s\n", SDL_GetError());
                return DIERR_DEVICENOTREG;
            }
            made = new (std::nothrow) InputDevice(DeviceKind::Joystick, JoystickInstance(index), joystick);
            // No device exists to own the opened handle, so it has to be closed here or it would
            // leak.
            if (!made)
                SDL_JoystickClose(joystick);
        } else {
            fprintf(stderr, "IDirectInput8::CreateDevice: no such device\n");
            return DIERR_DEVICENOTREG;
        }
        if (!made)
            return DIERR_OUTOFMEMORY;
        *device = made;
        return DI_OK;
    }

    // Builds the full list before the first callback, so a callback that creates devices does not
    // disturb the walk. The order is keyboard, mouse, then joysticks by index. The result is DI_OK
    // even when nothing matches or the callback stops early.
    HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD) override
    {
        if (!callback) {
            fprintf(stderr, "IDirectInput8::EnumDevices: no callback\n");
            return DIERR_INVALIDPARAM;
        }
        // Every device we offer is attached, so DIEDFL_ATTACHEDONLY changes nothing.
        std::vector<DIDEVICEINSTANCEA> found;
        found.push_back(SystemInstance(DeviceKind::Keyboard));
        found.push_back(SystemInstance(DeviceKind::Mouse));
        if (JoysticksAvailable()) {
            // Lets SDL notice controllers plugged in or removed since its last update, before they
            // are counted.
            SDL_JoystickUpdate();
            for (int index = 0; index < SDL_NumJoysticks(); ++index)
                found.push_back(JoystickInstance(index));
        }
        for (const DIDEVICEINSTANCEA& info : found)
            if (ClassTakes(deviceType, info.dwDevType) && callback(&info, context) == DIENUM_STOP)
                break;
        return DI_OK;
    }

    // Tells two failures apart: a GUID that was never one of ours is not registered, while a
    // joystick GUID whose id is no longer listed is merely not attached. DI_NOTATTACHED is a
    // success code, so callers must compare for it and not rely on FAILED.
    HRESULT GetDeviceStatus(REFGUID guid) override
    {
        if (IsEqualGUID(guid, GUID_SysKeyboard) || IsEqualGUID(guid, GUID_SysMouse))
            return DI_OK;
        SDL_JoystickID id;
        if (!JoystickIdFromGuid(guid, &id))
            return DIERR_DEVICENOTREG;
        if (JoysticksAvailable())
            SDL_JoystickUpdate();
        return JoysticksAvailable() && JoystickIndex(id) >= 0 ? DI_OK : DI_NOTATTACHED;
    }

private:
    // Private, so the object can only be destroyed through Release and not by a stray delete or on
    // the stack.
    ~DirectInput8() { DropHubReference(); }

    ComRefCount references;
};

} // namespace

// The inverse of JoystickIdFromGuid: id 3 gives Data1 = 3 plus the fixed mark, and reading it back
// gives 3. Both must change together.
GUID JoystickInstanceGuid(SDL_JoystickID id)
{
    GUID guid{};
    guid.Data1 = (uint32_t)id;
    guid.Data2 = kJoystickMark2;
    guid.Data3 = kJoystickMark3;
    std::memcpy(guid.Data4, kJoystickMark4, sizeof(guid.Data4));
    return guid;
}

// Writes `*id` only when the mark matches, so callers may read it only after a true result. It
// says nothing about whether the joystick is still attached.
bool JoystickIdFromGuid(REFGUID guid, SDL_JoystickID* id)
{
    if (guid.Data2 != kJoystickMark2 || guid.Data3 != kJoystickMark3 ||
        std::memcmp(guid.Data4, kJoystickMark4, sizeof(guid.Data4)) != 0)
        return false;
    *id = (SDL_JoystickID)guid.Data1;
    return true;
}

} // namespace dinputLayer

// Accepts exactly one version: 0x0700 is refused as too old and 0x0801 as too new. IUnknown is
// refused here as well, although QueryInterface on the finished object grants it.
HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID* object, LPUNKNOWN outer)
{
    if (!object) {
        fprintf(stderr, "DirectInput8Create: nowhere to put the interface\n");
        return DIERR_INVALIDPARAM;
    }
    *object = nullptr;
    if (version < DIRECTINPUT_VERSION) {
        fprintf(stderr, "DirectInput8Create: version 0x%x is older than 0x0800\n", (unsigned)version);
        return DIERR_OLDDIRECTINPUTVERSION;
    }
    if (version > DIRECTINPUT_VERSION) {
        fprintf(stderr, "DirectInput8Create: version 0x%x is newer than 0x0800\n", (unsigned)version);
        return DIERR_BETADIRECTINPUTVERSION;
    }
    if (!IsEqualGUID(riid, IID_IDirectInput8A)) {
        fprintf(stderr, "DirectInput8Create: only IDirectInput8A is provided\n");
        return DIERR_NOINTERFACE;
    }
    if (outer)
        return DIERR_NOAGGREGATION;
    auto* made = new (std::nothrow) dinputLayer::DirectInput8();
    if (!made)
        return DIERR_OUTOFMEMORY;
    *object = static_cast<IDirectInput8A*>(made);
    return DI_OK;
}
