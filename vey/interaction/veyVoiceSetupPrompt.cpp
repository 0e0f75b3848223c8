/*
 * Walks the player through the voice set-up: a silent query, a question, the wizard, then a box
 * with the outcome. Each step runs only if the one before it calls for it.
 */
#include "vey/interaction/veyVoiceSetupPrompt.h"
#include "platform/win32/windows.h"
#include "vey/interaction/veyVoiceTest.h"

namespace VEY {

void DirectPlayVoiceSetupPrompt()
{
    veyVoiceTest test(false);
    // Any other result ends here without a box, a missing test object's E_FAIL included; the
    // destructor releases the object.
    if (test.QuerySetup() != DVERR_RUNSETUP)
        return;
    int answer = MessageBoxA(nullptr,
                             "To use the DirectPlay voice features, you must first run the wizard.\n Would you like to "
                             "run the DirectPlayVoice Setup Wizard now?\nNOTE: You will only have to do this once.",
                             "Run setup?", MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES)
        return;
    HRESULT result = test.RunSetup(nullptr);
    // Both duplex results are success codes, so they are compared by value. A failed or cancelled
    // wizard shows no box.
    if (result == DV_FULLDUPLEX)
        MessageBoxA(nullptr,
                    "Your computer supports full duplex. This means you will\nbe able to speak and listen at the same "
                    "time.",
                    "Setup Complete", MB_OK);
    else if (result == DV_HALFDUPLEX)
        MessageBoxA(nullptr,
                    "Your computer only supports half duplex. This means you will\nnot be able to speak and listen at "
                    "the same time.",
                    "Setup Complete", MB_OK);
    test.Release();
}

} // namespace VEY
