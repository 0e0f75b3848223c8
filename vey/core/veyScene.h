#pragma once
// What an application implements to be driven by the engine. Destroy is a scene's
// clean-up; the engine then deletes the object. The destructor is virtual (and last,
// after the eight operations) so that a scene's own members are freed with it.
#include "platform/win32/windows.h"

namespace VEY {

class veyScene {
public:
    // On the loader thread, once, after the scene became current.
    virtual HRESULT Init() = 0;
    // After a successful device reset.
    virtual HRESULT Reinit() = 0;
    // Before a device reset.
    virtual HRESULT Invalidate() = 0;
    // Each frame between BeginScene and EndScene, once loaded.
    virtual HRESULT Render() = 0;
    virtual HRESULT Destroy() = 0;
    // Once per fixed 0.02 s step and once for the remainder.
    virtual HRESULT Update() = 0;
    // A bound input fired: `event` is one of veyInputEvent's values or an analogue value.
    virtual void OnAction(int action, int event) = 0;
    // A GUI button was clicked.
    virtual void OnGuiEvent(int controlId) = 0;

    virtual ~veyScene() = default;
};

} // namespace VEY
