#pragma once
// The audio set-up test of DirectPlay Voice on the default voice devices.
#include "platform/dplay/dvoice.h"

namespace VEY {

class veyVoiceTest {
public:
    // Without a test object (its text went to the debugger output) every call gives E_FAIL.
    explicit veyVoiceTest(bool allowBack);
    ~veyVoiceTest();
    veyVoiceTest(const veyVoiceTest&) = delete;
    veyVoiceTest& operator=(const veyVoiceTest&) = delete;

    // DVERR_RUNSETUP while the set-up has not run.
    HRESULT QuerySetup();
    // DV_FULLDUPLEX, DV_HALFDUPLEX or the failure.
    HRESULT RunSetup(HWND owner);
    void Release();

    // Runs the set-up when it has not run; its result, or E_FAIL for any failure.
    static HRESULT CheckDefaultDevices(HWND owner);

private:
    IDirectPlayVoiceTest* test = nullptr;
    bool allowBack;
};

} // namespace VEY
