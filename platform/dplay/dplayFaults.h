#pragma once
// Set-up failures on demand, for the tests of the code above the layer: the named call
// fails once, after `skip` calls of it that succeed.
#include "platform/win32/winTypes.h"

enum class DplayCall {
    CreateServer,
    CreateClient,
    CreateAddress,
    CreateVoiceServer,
    CreateVoiceClient,
    CreateVoiceTest,
    InitializeServer,
    InitializeClient,
    InitializeVoiceServer,
    InitializeVoiceClient,
    SetSP,
};

void DplayFailCall(DplayCall call, int skip = 0, HRESULT result = E_FAIL);
void DplayClearFailures();
// S_OK, or the failure asked for this call.
HRESULT DplayInjectedFailure(DplayCall call);
