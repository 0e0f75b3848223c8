/*
 * Wraps the DirectPlay Voice audio check, which either asks whether the set-up has run or runs the
 * wizard. CheckDefaultDevices chains the two on a temporary object.
 */
#include "vey/interaction/veyVoiceTest.h"
#include "platform/win32/windows.h"

namespace VEY {

veyVoiceTest::veyVoiceTest(bool allowBack_) : allowBack(allowBack_)
{
    if (FAILED(DirectPlayVoiceCreate(&IID_IDirectPlayVoiceTest, reinterpret_cast<void**>(&test), nullptr))) {
        OutputDebugStringA("Failed to create COM instance of IDirectPlayVoiceTest.\n");
        test = nullptr;
    }
}

veyVoiceTest::~veyVoiceTest()
{
    Release();
}

HRESULT veyVoiceTest::QuerySetup()
{
    if (!test)
        return E_FAIL;
    // The query flag keeps the wizard from appearing, so no owner window is needed.
    return test->CheckAudioSetup(&DSDEVID_DefaultVoicePlayback, &DSDEVID_DefaultVoiceCapture, nullptr,
                                 DVFLAGS_QUERYONLY);
}

HRESULT veyVoiceTest::RunSetup(HWND owner)
{
    if (!test)
        return E_FAIL;
    return test->CheckAudioSetup(&DSDEVID_DefaultVoicePlayback, &DSDEVID_DefaultVoiceCapture, owner,
                                 allowBack ? DVFLAGS_ALLOWBACK : 0);
}

void veyVoiceTest::Release()
{
    if (test)
        test->Release();
    // Cleared so that the destructor can follow an explicit Release.
    test = nullptr;
}

HRESULT veyVoiceTest::CheckDefaultDevices(HWND owner)
{
    veyVoiceTest check(true);
    HRESULT result = check.QuerySetup();
    if (result == DVERR_RUNSETUP)
        result = check.RunSetup(owner);
    // Success codes pass unchanged, which keeps full and half duplex apart for the caller.
    return FAILED(result) ? E_FAIL : result;
}

} // namespace VEY
