#pragma once
// The keyboard, the mouse and up to two game controllers through DirectInput, and the
// bindings that turn what they report into the current scene's actions.
#include "platform/dinput/dinput.h"
#include "platform/win32/windows.h"
#include "vey/core/veyList.h"
#include "vey/interaction/veyInputCodes.h"

#include <functional>
#include <vector>

namespace VEY {

class veyHtmlLog;
class veyScene;

struct veyInputBinding {
    DWORD action;
    veyInputCode code;
    // Millisecond time before which the binding reports nothing but a release.
    DWORD next;
    DWORD interval;
    // Pressed was reported and Released not yet.
    bool held;
};

// What the input reaches of its owner. Any part may be left empty: then no scene hears the
// actions, the GUI takes no click, nothing is logged, and the clocks are the tick count.
struct veyInputHost {
    std::function<veyScene*()> scene;
    // The clock of the bindings' intervals (the engine timer's milliseconds).
    std::function<DWORD()> milliseconds;
    // The wait's clock, which must run while the frame stands still in the wait.
    std::function<DWORD()> waitClock;
    // The first mouse button goes to the GUI first; true when the GUI took it.
    std::function<bool()> guiMouseDown;
    std::function<bool()> guiMouseUp;
    // Non-exclusive mouse: the window's client position for the GUI cursor.
    std::function<void(int x, int y)> guiCursor;
    veyHtmlLog* log = nullptr;
};

class veyInput {
public:
    static constexpr veyInputCode NoInput = 0x7FFFFFFF;

    veyInput();
    ~veyInput();
    veyInput(const veyInput&) = delete;
    veyInput& operator=(const veyInput&) = delete;

    void SetHost(const veyInputHost& lent) { host = lent; }
    void SetGuiHooks(std::function<bool()> mouseDown, std::function<bool()> mouseUp,
                     std::function<void(int, int)> cursor);

    // Creates the devices; 0, or the HRESULT of the step that failed (later devices stay absent).
    HRESULT Initialize(HINSTANCE instance, HWND window, bool exclusiveMouse);

    // The engine's start-up: the engine lends its current scene, its timer and its log.
    template <class Engine>
    HRESULT Initialize(Engine* engine, HINSTANCE instance, HWND window, bool exclusiveMouse)
    {
        host.scene = [engine] { return engine->GetScene(); };
        host.milliseconds = [engine] { return (DWORD)engine->GetTimer().GetMilliseconds(); };
        host.log = &engine->GetLog();
        return Initialize(instance, window, exclusiveMouse);
    }

    void Shutdown();
    HRESULT Reacquire();
    HRESULT UnacquireAll();
    // Reports every bound input that fires to the scene's OnAction; always 0.
    HRESULT Poll();

    HRESULT Bind(veyInputCode code, DWORD action, DWORD interval);
    HRESULT Unbind(veyInputCode code);
    void ClearBindings();
    const veyList<veyInputBinding>& GetBindings() const { return bindings; }

    // Blocks until an input is active or 5000 ms have passed: its code, or NoInput.
    veyInputCode WaitForAnyInput();

    // WM_MOUSEMOVE's position word; false with an exclusive mouse.
    bool OnMouseMove(LPARAM position);

    void SetEnabled(bool enable) { enabled = enable; }
    bool IsEnabled() const { return enabled; }
    bool IsExclusiveMouse() const { return exclusiveMouse; }

    // The mouse motion of the current poll (exclusive mouse only, else 0).
    float GetMouseMotionX() const { return mouseX; }
    float GetMouseMotionY() const { return mouseY; }
    // For a frame that does not poll: no motion rather than the last poll's.
    void ClearMouseMotion()
    {
        mouseX = 0.0f;
        mouseY = 0.0f;
    }

    bool HasKeyboard() const { return keyboard != nullptr; }
    bool HasMouse() const { return mouse != nullptr; }
    bool HasController(int index) const { return (index == 0 ? controller1 : controller2) != nullptr; }

private:
    typedef veyListNode<veyInputBinding> BindingNode;
    static constexpr int kDirectSlots = 14;
    static constexpr DWORD kMouseBufferSize = 100;

    static BOOL CALLBACK AddController(LPCDIDEVICEINSTANCEA device, LPVOID self);
    static BOOL CALLBACK CollectAxis(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID self);
    BOOL AddController(const DIDEVICEINSTANCEA& device);

    void ReleaseDevices();
    void LogFailure(const char* text);
    DWORD Now() const;
    DWORD WaitNow() const;
    BindingNode*& DirectSlot(veyInputCode code) { return directSlots[code - InputCodeMouseButton0]; }
    static bool HasDirectSlot(veyInputCode code);
    bool RemoveBinding(veyInputCode code);

    void Report(veyInputBinding& binding, int kind, DWORD now);
    void ReportWheel(veyInputBinding& binding, DWORD now);
    void ReportSlot(veyInputCode code, int kind, DWORD now);
    void HandleMouseEvent(const DIDEVICEOBJECTDATA& event, DWORD now);
    void Deliver(DWORD action, int kind);
    static veyInputCode FirstActive(const BYTE* keys, const DIMOUSESTATE2& mouseState, const DIJOYSTATE2* pads,
                                    const bool* present);

    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    IDirectInput8A* directInput = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
    IDirectInputDevice8A* controller1 = nullptr;
    IDirectInputDevice8A* controller2 = nullptr;
    veyList<veyInputBinding> bindings;
    bool enabled = true;
    bool exclusiveMouse = true;
    veyInputHost host;
    std::vector<DWORD> axisTypes;
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    BindingNode* directSlots[kDirectSlots] = {};
    // Counts every removal, so that a pass over the bindings notices an action that rebinds.
    unsigned removals = 0;
};

} // namespace VEY
