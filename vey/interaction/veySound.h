#pragma once
// The engine's sound system: the DirectSound device with its primary buffer and 3D listener,
// the effects registered from .sfx files, the voices playing them, and optional music
// segments and stream graphs. Indices are positions in the tables; -1 (or any index outside
// its table) makes an operation do nothing.
#include "vey/core/veyHtmlLog.h"
#include "vey/interaction/veySoundRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace VEY {

// Console colours the sound system prints in.
constexpr DWORD kSoundConsoleInfo = 0xFFFFFFB8;
constexpr DWORD kSoundConsolePlain = 0xFFFFFFFF;

// What the sound system borrows from its owner for its life. The engine fills it from its
// own members: its log, its window and a sink that prints a line on its console (the
// console's Print with the text and colour). Any of them may be missing: without a log
// nothing is logged, without a sink console lines are dropped.
struct veySoundHost {
    veyHtmlLog* log = nullptr;
    HWND window = nullptr;
    std::function<void(const char* text, DWORD color)> console;
};

// The player's settings as the engine reads them from its configuration file.
struct veySoundSettings {
    UINT channels = 32;   // Channels
    bool hardware = false; // HWSound
    bool music = false;    // the program asked for the music part
    bool musicOn = true;   // Music
    bool effectsOn = true; // Sound
};

class veySound {
public:
    veySound();
    // Frees the tables, and releases whatever a missing Shutdown left.
    ~veySound();
    veySound(const veySound&) = delete;
    veySound& operator=(const veySound&) = delete;

    // Start-up, logged in its own section. S_OK, or E_FAIL with whatever was made before the
    // failing step kept (and released by Shutdown).
    HRESULT Initialize(const veySoundHost& host, UINT channels, bool hardware, bool music);
    // Initialize, then the player's music and effect switches whatever its result, so that
    // a set-up that failed part-way (a device but no music) still honours them.
    HRESULT Initialize(const veySoundHost& host, const veySoundSettings& settings);

    void SetMusicEnabled(bool enabled) { musicEnabled = enabled; }
    void SetEffectsEnabled(bool enabled) { effectsEnabled = enabled; }
    bool IsMusicEnabled() const { return musicEnabled; }
    bool AreEffectsEnabled() const { return effectsEnabled; }

    // The effect's index; a name registered before (in any letter case) gives its index
    // without reading the file again. -1 when the file cannot be read or is refused.
    int AddSound(const char* fileName, bool is3D, int32_t priority);
    // A new voice's index (valid until the next voice record is erased) or -1.
    int Play(int effect, bool loop);
    // Once per main-loop pass: erases dead voices and frees at most one finished voice.
    void Update();
    // At a scene switch: every voice stopped and released, every sample, segment and stream
    // released; the records stay.
    void ReleaseAll();
    // Releases everything; returns 0.
    int Shutdown();

    IDirectSound8* GetDirectSound() const { return device; }
    IDirectSound3DListener* GetListener() const { return listener; }
    IDirectMusicPerformance8* GetPerformance() const { return performance; }
    IDirectMusicLoader8* GetLoader() const { return loader; }
    bool IsCertified() const { return certified; }
    UINT GetVoiceLimit() const { return voiceLimit; }
    size_t GetEffectCount() const { return effects.size(); }
    size_t GetVoiceCount() const { return voices.size(); }
    const veySoundEffect* GetEffect(int effect) const;
    const veySoundVoice* GetVoice(int voice) const;

    bool IsValidEffect(int effect) const;
    bool IsValidVoice(int voice) const;

    // The 3D parameters and volume later voices of the effect start with.
    void SetEffectPosition(int effect, const D3DVECTOR& position);
    void SetEffectVelocity(int effect, const D3DVECTOR& velocity);
    void SetEffectDistances(int effect, float minimum, float maximum);
    void SetEffectCone(int effect, DWORD insideAngle, DWORD outsideAngle, LONG outsideVolume,
                       const D3DVECTOR& orientation);
    void SetEffectVolume(int effect, LONG volume);

    // Deferred: they take effect at the listener's next commit.
    void SetVoicePosition(int voice, const D3DVECTOR& position);
    void SetVoiceVelocity(int voice, const D3DVECTOR& velocity);
    void SetVoiceVolume(int voice, LONG volume);
    // The record stays until Update sweeps it.
    void StopVoice(int voice);

    int AddMusic(const char* fileName);
    HRESULT PlayMusic(int music, DWORD repeats);
    void StopMusic(int music);
    bool IsMusicPlaying(int music) const;

    int AddStream(const char* fileName);
    HRESULT PlayStream(int stream);
    void StopStream(int stream);
    bool IsStreamPlaying(int stream) const;

    // The banner of the console command "sound".
    void PrintVersion();

private:
    HRESULT InitializeSteps(UINT channels, bool music);
    HRESULT InitializeMusic();
    bool ReloadEffect(veySoundEffect& effect);
    bool MakeRoomFor(int32_t priority);
    int FailPlay(const char* message, IDirectSoundBuffer* first, IDirectSoundBuffer8* buffer,
                 IDirectSound3DBuffer* buffer3D);
    HRESULT LoadMusic(veyMusicRecord& record);
    HRESULT LoadStream(veyStreamRecord& record);
    void Log(const char* line);
    void Console(const char* text, DWORD color);

    IDirectSound8* device = nullptr;
    IDirectSound3DListener* listener = nullptr;
    IDirectMusicPerformance8* performance = nullptr;
    IDirectMusicLoader8* loader = nullptr;
    IDirectMusicAudioPath* audioPath = nullptr;
    DSCAPS caps{};
    DWORD speakerConfig = 0;
    UINT voiceLimit = 0;
    veySoundHost host;
    bool certified = false;
    bool hardware = false;
    bool musicEnabled = true;
    bool effectsEnabled = true;
    std::vector<veySoundEffect> effects;
    std::vector<veySoundVoice> voices;
    std::vector<veyMusicRecord> music;
    std::vector<veyStreamRecord> streams;
    IDirectSoundBuffer* primary = nullptr;
};

} // namespace VEY
