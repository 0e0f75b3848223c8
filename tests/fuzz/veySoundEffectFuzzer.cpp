// The .sfx reader on arbitrary bytes, and the sound buffer that plays what it accepts: a
// sound system on OpenAL Soft's null output registers each input as an effect and plays it.
#include "tests/fuzz/veyFuzzFiles.h"
#include "vey/interaction/veySound.h"
#include "vey/interaction/veySoundEffectFile.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VEY;

namespace {

// Any non-null window will do: the device only refuses a missing one.
HWND Window()
{
    return reinterpret_cast<HWND__*>(0x1000);
}

// The effects table only grows, so a fresh system every so many inputs.
veySound* Sound()
{
    static std::unique_ptr<veySound> sound;
    static unsigned inputs = 0;
    if (!sound || ++inputs % 500 == 0) {
        sound.reset();
        sound = std::make_unique<veySound>();
        veySoundHost host;
        host.window = Window();
        if (FAILED(sound->Initialize(host, 8, false, false)))
            std::abort();
    }
    return sound.get();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static unsigned count = 0;
    // The system keeps one effect per file name: each input is a file of its own.
    const std::string name = Fuzz::OwnFileName("sfx", std::to_string(count++ % 1000).c_str());
    if (!Fuzz::WriteFile(name, data, size))
        std::abort();
    veySound* sound = Sound();
    const bool is3D = size > 0 && (data[0] & 1);
    const int effect = sound->AddSound(name.c_str(), is3D, 1);
    std::remove(name.c_str());

    WAVEFORMATEX format{};
    DWORD dataBytes = 0;
    const bool parsed = ParseSoundEffectHeader(data, size, format, dataBytes);
    if (effect < 0) {
        // Refused only for a header it does not believe (the file was written whole).
        if (parsed)
            std::abort();
        return 0;
    }
    const veySoundEffect* loaded = sound->GetEffect(effect);
    if (!parsed || !loaded || !loaded->samples || loaded->sampleBytes != dataBytes ||
        dataBytes > size - kSoundEffectHeaderBytes)
        std::abort();
    const int voice = sound->Play(effect, size > 1 && (data[1] & 1));
    sound->StopVoice(voice);
    sound->Update();
    return 0;
}
