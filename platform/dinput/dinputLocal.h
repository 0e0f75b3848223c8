#pragma once
// State shared by the files of platform/dinput: the hub that takes the window layer's events
// and hands them to every live device.
#include "platform/com/comObject.h"
#include "platform/dinput/dinput.h"
#include "platform/window/hwnd.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_joystick.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace dinputLayer {

enum class DeviceKind { Keyboard, Mouse, Joystick };

// One object a device reports (EnumObjects, properties).
struct DeviceObject {
    GUID guidType;
    DWORD offset;
    DWORD type; // DIDFT_ type bits and instance
    std::string name;
    // Axis range (absolute axes only).
    LONG rangeMin = 0;
    LONG rangeMax = 65535;
};

class InputDevice final : public IDirectInputDevice8A {
public:
    // A joystick device takes over `joystick` (opened by the caller).
    InputDevice(DeviceKind kind, const DIDEVICEINSTANCEA& instance, SDL_Joystick* joystick);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return references.Add(); }
    ULONG Release() override;

    HRESULT GetCapabilities(LPDIDEVCAPS caps) override;
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) override;
    HRESULT GetProperty(REFGUID property, LPDIPROPHEADER header) override;
    HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, LPVOID data) override;
    HRESULT GetDeviceData(DWORD objectSize, LPDIDEVICEOBJECTDATA data, LPDWORD inOut, DWORD flags) override;
    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT GetDeviceInfo(LPDIDEVICEINSTANCEA info) override;
    HRESULT Poll() override;

    // Called by the hub with its lock held.
    DeviceKind Kind() const { return kind; }
    bool IsActiveLocked(); // acquired, after the focus test
    void LoseLocked();
    void AddDeltaLocked(int axis, LONG delta);
    void PushLocked(DWORD offset, DWORD data, DWORD time, DWORD sequence);
    void ReleaseMouseModeLocked();
    HWND Window() const { return window; }
    DWORD Cooperation() const { return cooperation; }
    bool IsAcquired() const { return acquired; }
    SDL_JoystickID JoystickId() const { return joystickId; }

private:
    ~InputDevice();
    void BuildObjects();
    DeviceObject* FindObjectLocked(const DIPROPHEADER& header);
    DWORD FormatSizeLocked() const;
    void FillJoystickLocked(DIJOYSTATE2& state);

    ComRefCount references;
    const DeviceKind kind;
    DIDEVICEINSTANCEA instance;
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID joystickId = -1;

    HWND window = nullptr;
    DWORD cooperation = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    const DIDATAFORMAT* format = nullptr;
    bool acquired = false;
    bool lost = false;
    bool relativeMouse = false;
    DWORD bufferSize = 0;
    std::deque<DIDEVICEOBJECTDATA> buffer;
    bool overflowed = false;
    LONG delta[3] = {0, 0, 0};
    std::vector<DeviceObject> objects;
};

// The hub: one per process, alive while any DirectInput object or device is.
struct Hub {
    std::recursive_mutex lock;
    int references = 0;
    int observerId = 0;
    bool joysticks = false;

    std::vector<InputDevice*> devices;
    BYTE keys[256] = {};
    BYTE mouseButtons[8] = {};
    DWORD sequence = 0;

    // The headless twin: the window that counts as focused, with no window layer asked.
    bool twin = false;
    HWND twinForeground = nullptr;
};

Hub& GetHub();

// References the hub: the first starts SDL's joysticks and observes the window events.
void AddHubReference();
void DropHubReference();
void RegisterDevice(InputDevice* device);
void UnregisterDevice(InputDevice* device);

// Lock held. The window that has the focus now, and whether a window may own devices.
HWND ForegroundWindowLocked();
bool IsUsableWindowLocked(HWND window);
// Whether SDL's joysticks are up (false: no controllers).
bool JoysticksAvailable();

// Takes the window layer's waiting events, so that a read sees the input up to now (the
// platform's devices do not wait for the message loop). Lock not held.
void GatherWindowEvents();

// Every event the pump takes, and the twin's fed events.
void TakeEvent(const SDL_Event& event, HWND window);

// The instance GUID of a joystick, and back (false when the GUID is not one of ours).
GUID JoystickInstanceGuid(SDL_JoystickID id);
bool JoystickIdFromGuid(REFGUID guid, SDL_JoystickID* id);

} // namespace dinputLayer
