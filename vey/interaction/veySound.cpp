/*
 * Plays sound effects through DirectSound, music segments through DirectMusic and streamed files
 * through DirectShow graphs. AddSound, AddMusic and AddStream hand out indices into lists that
 * only grow, and the Play calls take those indices. Each effect played becomes a voice with its
 * own buffer, limited in number by voiceLimit and thinned out by Update, which has to be called
 * regularly. ReleaseAll drops the loaded data but keeps the records, so a later play loads again.
 * Initialize comes first and Shutdown last.
 */
#include "vey/interaction/veySound.h"

#include "vey/core/veyText.h"
#include "vey/interaction/veySoundEffectFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace VEY {
namespace {

template <class Interface>
void ReleaseInterface(Interface*& itf)
{
    // Clearing the pointer makes a repeated release harmless, which Shutdown depends on: it may
    // run once by hand and again from the destructor.
    if (itf) {
        itf->Release();
        itf = nullptr;
    }
}

// The key music and stream records are matched by.
std::string NormalisedName(const char* fileName)
{
    // "Music\Theme.MID" and "music/theme.mid" both become "music/theme.mid" and so share a record.
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold.
    std::string name(fileName);
    for (char& c : name)
        c = c == '\\' ? '/' : (char)std::tolower((unsigned char)c);
    return name;
}

// The name as the platform's wide-string calls take it, cut at MAX_PATH as theirs are.
bool WideName(const char* name, WCHAR (&out)[MAX_PATH])
{
    out[0] = 0;
    // The length of -1 converts the terminating zero too, so at most 259 characters fit. A longer
    // name makes the call return 0, and the caller gets false and an empty text rather than a
    // shortened name.
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, out, MAX_PATH) == 0) {
        out[0] = 0;
        return false;
    }
    return true;
}

void ReleaseVoice(veySoundVoice& voice)
{
    ReleaseInterface(voice.buffer3D);
    ReleaseInterface(voice.buffer);
}

void ReleaseStream(veyStreamRecord& stream)
{
    ReleaseInterface(stream.position);
    ReleaseInterface(stream.control);
    ReleaseInterface(stream.graph);
}

} // namespace

veySound::veySound() = default;

veySound::~veySound()
{
    // The engine shuts the system down first; this only catches an owner that did not.
    Shutdown();
}

void veySound::Log(const char* line)
{
    if (host.log)
        host.log->AddLine(line);
}

void veySound::Console(const char* text, DWORD color)
{
    if (host.console)
        host.console(text, color);
}

HRESULT veySound::Initialize(const veySoundHost& owner, UINT channels, bool hardwareMode, bool withMusic)
{
    // The copy is kept for all later calls, so the log, console and window it refers to must
    // remain usable until Shutdown is done. Both log and console may be absent.
    host = owner;
    hardware = hardwareMode;
    if (host.log)
        host.log->BeginSection("DirectSound/DirectMusic Initialization");
    // The steps sit in a method of their own so that its many early returns still come back here
    // and the log section is always ended.
    HRESULT hr = InitializeSteps(channels, withMusic);
    if (host.log)
        host.log->EndSection();
    return hr;
}

HRESULT veySound::Initialize(const veySoundHost& owner, const veySoundSettings& settings)
{
    HRESULT hr = Initialize(owner, settings.channels, settings.hardware, settings.music);
    // The switches are applied even when initialization failed, so they hold the user's choice
    // either way.
    SetMusicEnabled(settings.musicOn);
    SetEffectsEnabled(settings.effectsOn);
    return hr;
}

// Creates the device, the primary buffer and the 3D listener in that order, since each comes from
// the one before, then settles the voice limit and starts music if asked. A failed step returns at
// once and leaves what was already created for Shutdown to release. When only music fails, the
// result is a failure, yet the device and the voice limit are set and effects can play.
HRESULT veySound::InitializeSteps(UINT channels, bool withMusic)
{
    Log(hardware ? "Forcing hardware mode." : "Software mode.");

    HRESULT hr = DirectSoundCreate8(nullptr, &device, nullptr);
    if (FAILED(hr)) {
        device = nullptr;
        Log("Failed creating DSound Interface.");
        return E_FAIL;
    }
    if (!device) {
        Log("Failed to create a DirectSound8 Interface.");
        return E_FAIL;
    }
    Log("Created and initialized the DirectSound8 Interface.");

    hr = device->SetCooperativeLevel(host.window, DSSCL_PRIORITY);
    // This failure is logged and then passed over; the device can still create buffers at its
    // default level.
    if (FAILED(hr)) {
        if (host.log)
            host.log->CheckDirectSound(hr);
        Log("DirectSound: <font color=\"#770000\">Failed to set cooperative level to DSSCL_PRIORITY.</font>");
    } else {
        Log("Set cooperative level to DSSCL_PRIORITY.");
    }

    DWORD certification = DS_UNCERTIFIED;
    certified = SUCCEEDED(device->VerifyCertification(&certification)) && certification == DS_CERTIFIED;
    Log(certified ? "Audio card certified for DirectSound." : "Audio card NOT certified for DirectSound.");

    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC_PLATFORM_SIZE;
    // The listener is obtained from the primary buffer, and DirectSound grants it only if that
    // buffer was created with 3D control.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | (hardware ? DSBCAPS_LOCHARDWARE : DSBCAPS_LOCSOFTWARE);
    if (FAILED(device->CreateSoundBuffer(&desc, &primary, nullptr)) || !primary) {
        primary = nullptr;
        Log("Failed creating primary sound buffer.");
        return E_FAIL;
    }
    Log("Created primary sound buffer.");

    if (FAILED(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener))) ||
        !listener) {
        listener = nullptr;
        Log("Failed creating 3D listener.");
        return E_FAIL;
    }
    Log("Created 3D Listener.");

    // GetCaps needs dwSize filled in beforehand. Zeroing the rest means that a failed query reads
    // as a card with no hardware buffers.
    caps = DSCAPS{};
    caps.dwSize = sizeof(DSCAPS);
    device->GetCaps(&caps);
    device->GetSpeakerConfig(&speakerConfig);

    voiceLimit = channels;
    if (hardware) {
        // In hardware mode the card's count of static 3D buffers caps the request: 64 channels on
        // a card with 32 gives a limit of 32. A card reporting 0 gives a limit of 0, and Play then
        // refuses every effect. Software mode takes the requested number as it is.
        if (channels > caps.dwMaxHw3DStaticBuffers) {
            voiceLimit = caps.dwMaxHw3DStaticBuffers;
            if (host.log)
                host.log->AddValue("HW Limited Max Buffers: ", (unsigned)voiceLimit);
        } else if (host.log) {
            host.log->AddValue("Maximum Buffer Channels: ", (unsigned)channels);
        }
    }

    if (!withMusic)
        return S_OK;
    return InitializeMusic();
}

HRESULT veySound::InitializeMusic()
{
    if (FAILED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                                reinterpret_cast<void**>(&performance))) ||
        !performance) {
        performance = nullptr;
        Log("Failed creating music performance.");
        return E_FAIL;
    }
    Log("Created DirectMusicPerformance Object.");

    if (FAILED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                reinterpret_cast<void**>(&loader))) ||
        !loader) {
        loader = nullptr;
        Log("Failed creating music loader.");
        return E_FAIL;
    }
    Log("Created DirectMusicLoader Object.");

    // Handing over the existing device makes DirectMusic play through it instead of opening a
    // DirectSound device of its own.
    IDirectSound* shared = device;
    if (FAILED(performance->InitAudio(nullptr, &shared, host.window, DMUS_APATH_DYNAMIC_STEREO, 64, DMUS_AUDIOF_ALL,
                                      nullptr))) {
        Log("Failed initializing audio performance.");
        return E_FAIL;
    }
    Log("Initialized audio performance.");

    if (FAILED(performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, 64, TRUE, &audioPath)) ||
        !audioPath) {
        audioPath = nullptr;
        Log("Failed creating standard audio path.");
        return E_FAIL;
    }
    Log("Created audio path.");

    char folder[MAX_PATH] = {};
    DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
    // When the folder doesn't fit, GetCurrentDirectoryA returns the size it needs, which is at
    // least MAX_PATH, and the buffer can't be used. The path then shrinks to "\base".
    if (length == 0 || length >= MAX_PATH)
        folder[0] = 0;
    std::string path = std::string(folder) + "\\base";
    WCHAR widePath[MAX_PATH];
    if (!WideName(path.c_str(), widePath) ||
        FAILED(loader->SetSearchDirectory(GUID_DirectMusicAllTypes, widePath, FALSE))) {
        if (host.log)
            host.log->AddValue("Failed setting search directory: ", path);
        return E_FAIL;
    }
    if (host.log)
        host.log->AddValue("Set search directory: ", path);
    return S_OK;
}

int veySound::AddSound(const char* fileName, bool is3D, int32_t priority)
{
    if (!fileName)
        return -1;
    // A name already in the list returns its index, and the is3D and priority passed this time are
    // ignored: the first call decides both.
    for (size_t i = 0; i < effects.size(); ++i)
        if (EqualsIgnoreCase(effects[i].fileName, fileName))
            return (int)i;

    veySoundEffect effect;
    effect.fileName = fileName;
    effect.is3D = is3D;
    if (!LoadSoundEffect(effect)) {
        if (host.log)
            host.log->AddValue("Sound effect missing, short or damaged: ", fileName);
        return -1;
    }
    effect.priority = priority;
    // DirectSound volumes are attenuations in hundredths of a decibel, so 0 is full volume and
    // lower values are quieter.
    effect.volume = 0;
    effect.params3D = veySoundEffect::Default3DParameters();
    effects.push_back(std::move(effect));
    return (int)effects.size() - 1;
}

bool veySound::ReloadEffect(veySoundEffect& effect)
{
    if (LoadSoundEffect(effect))
        return true;
    if (host.log)
        host.log->AddValue("Sound effect missing, short or damaged: ", effect.fileName);
    return false;
}

// Tells whether one more voice may start, stopping an old one if that is what it takes. With a
// limit of 2 and voices of priority 1 and 3, a sound of priority 2 removes the first and leaves 3
// and 2 after it is added; another of priority 2 is then refused. Priority 0 never displaces
// anything. Erasing moves the later voices down one index.
bool veySound::MakeRoomFor(int32_t priority)
{
    if (voices.size() < voiceLimit)
        return true;
    if (priority == 0)
        return false;
    // The oldest voice of a lower priority gives way; equal or higher ones never do.
    for (size_t i = 0; i < voices.size(); ++i) {
        if (voices[i].priority < priority) {
            if (voices[i].buffer)
                voices[i].buffer->Stop();
            ReleaseVoice(voices[i]);
            voices.erase(voices.begin() + (std::ptrdiff_t)i);
            return true;
        }
    }
    return false;
}

// Reports the failure, releases whatever Play had obtained so far and returns -1, so each error in
// Play is a single return statement. Null pointers are skipped. The parameters are copies, so the
// caller's own pointers aren't cleared and must not be used afterwards.
int veySound::FailPlay(const char* message, IDirectSoundBuffer* first, IDirectSoundBuffer8* buffer,
                       IDirectSound3DBuffer* buffer3D)
{
    Console(message, kSoundConsolePlain);
    ReleaseInterface(buffer3D);
    ReleaseInterface(buffer);
    ReleaseInterface(first);
    return -1;
}

// Starts a new voice for an effect and returns its position in voices, or -1. Every call creates
// and fills its own buffer, so one effect can overlap itself. Room is made before the buffer is
// created, so a displaced voice stays gone even if a later step fails.
int veySound::Play(int effect, bool loop)
{
    if (!IsValidEffect(effect) || !effectsEnabled || !device)
        return -1;
    veySoundEffect& e = effects[(size_t)effect];
    // The samples are missing after ReleaseAll, and this is where they are read in again.
    if (!e.samples && !ReloadEffect(e))
        return -1;
    if (!MakeRoomFor(e.priority))
        return -1;

    // The buffer description takes a non-const pointer, so it is given a local copy rather than
    // the effect's own format.
    WAVEFORMATEX format = e.format;
    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC_PLATFORM_SIZE;
    // GLOBALFOCUS keeps the sound audible when another window has the focus, and CTRLVOLUME is
    // what permits the SetVolume calls here and in SetVoiceVolume.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_STATIC;
    if (hardware)
        desc.dwFlags |= DSBCAPS_LOCHARDWARE;
    if (e.is3D)
        desc.dwFlags |= DSBCAPS_CTRL3D;
    desc.dwBufferBytes = e.sampleBytes;
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = GUID_NULL;

    IDirectSoundBuffer* first = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &first, nullptr)) || !first)
        return FailPlay("Failed to create the initial sound buffer.", nullptr, nullptr, nullptr);
    IDirectSoundBuffer8* buffer = nullptr;
    HRESULT hr = first->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer));
    // The queried interface holds its own reference, so the first one can go whether or not the
    // query worked.
    ReleaseInterface(first);
    if (FAILED(hr) || !buffer)
        return FailPlay("Failed to create the 8 sound buffer.", nullptr, nullptr, nullptr);

    buffer->SetVolume(e.volume);

    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (FAILED(buffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER)))
        return FailPlay("Failed to lock the entire buffer.", nullptr, buffer, nullptr);
    // A lock of the entire buffer starts at offset 0 and doesn't wrap, so the first part covers it
    // all. The minimum keeps the copy inside both the locked part and the samples.
    std::memcpy(part1, e.samples.get(), std::min(bytes1, e.sampleBytes));
    if (FAILED(buffer->Unlock(part1, bytes1, part2, bytes2)))
        return FailPlay("Failed to unlock the buffer.", nullptr, buffer, nullptr);

    IDirectSound3DBuffer* buffer3D = nullptr;
    if (e.is3D) {
        if (FAILED(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&buffer3D))) ||
            !buffer3D)
            return FailPlay("Failed to create the 3D buffer.", nullptr, buffer, nullptr);
        buffer3D->SetAllParameters(&e.params3D, DS3D_IMMEDIATE);
    }

    // From here on the voices list owns both interfaces, so FailPlay must no longer be used on
    // them.
    voices.push_back(veySoundVoice{e.priority, buffer, buffer3D});
    if (FAILED(buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0))) {
        // The record stays, not playing, for Update to sweep.
        Console("Failed to get the sound playing.", kSoundConsolePlain);
        return -1;
    }
    return (int)voices.size() - 1;
}

// Sweeps out voices that have finished, been stopped or lost their buffer, making room under the
// voice limit. It erases at most one such voice per call and returns, leaving others for the next
// calls. Looping voices keep their playing status and stay until StopVoice or displacement. Each
// erase lowers the index of the voices behind it.
void veySound::Update()
{
    size_t i = 0;
    while (i < voices.size()) {
        veySoundVoice& voice = voices[i];
        // Records emptied by ReleaseAll end up here and are all removed in the same pass.
        if (!voice.buffer) {
            ReleaseVoice(voice);
            voices.erase(voices.begin() + (std::ptrdiff_t)i);
            continue;
        }
        DWORD status = 0;
        bool sounding = SUCCEEDED(voice.buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) &&
                        !(status & (DSBSTATUS_BUFFERLOST | DSBSTATUS_TERMINATED));
        if (!sounding) {
            ReleaseVoice(voice);
            voices.erase(voices.begin() + (std::ptrdiff_t)i);
            return;
        }
        ++i;
    }
}

// Frees the loaded data and keeps every record, so indices from AddSound, AddMusic and AddStream
// stay valid and the next play loads again. The voice records also stay, with null buffers, and
// count towards the limit until Update removes them.
void veySound::ReleaseAll()
{
    for (veySoundVoice& voice : voices) {
        if (voice.buffer)
            voice.buffer->Stop();
        ReleaseVoice(voice);
    }
    for (veySoundEffect& effect : effects)
        effect.samples.reset();
    for (veyMusicRecord& record : music)
        ReleaseInterface(record.segment);
    for (veyStreamRecord& stream : streams)
        ReleaseStream(stream);
}

int veySound::Shutdown()
{
    // Voices, segments and graphs go before the device and the performance they were made with.
    // Afterwards Play returns -1 because the device is null.
    ReleaseAll();
    if (primary)
        primary->Stop();
    ReleaseInterface(listener);
    ReleaseInterface(primary);
    ReleaseInterface(device);
    if (performance) {
        // DirectMusic requires CloseDown before the last release of a performance that was
        // initialized.
        performance->Stop(nullptr, nullptr, 0, 0);
        performance->CloseDown();
    }
    ReleaseInterface(audioPath);
    ReleaseInterface(loader);
    ReleaseInterface(performance);
    return 0;
}

const veySoundEffect* veySound::GetEffect(int effect) const
{
    // The pointer leads into the vector, so it is good only until the next AddSound, which may
    // move the elements; GetVoice has the same limit with Play and Update.
    return IsValidEffect(effect) ? &effects[(size_t)effect] : nullptr;
}

const veySoundVoice* veySound::GetVoice(int voice) const
{
    return IsValidVoice(voice) ? &voices[(size_t)voice] : nullptr;
}

bool veySound::IsValidEffect(int effect) const
{
    return effect >= 0 && (size_t)effect < effects.size();
}

bool veySound::IsValidVoice(int voice) const
{
    return voice >= 0 && (size_t)voice < voices.size();
}

void veySound::SetEffectPosition(int effect, const D3DVECTOR& position)
{
    // The effect setters change only the stored values, which Play copies into each new voice.
    // Voices already sounding keep theirs and are changed with the SetVoice methods. An invalid
    // index is ignored.
    if (IsValidEffect(effect))
        effects[(size_t)effect].params3D.vPosition = position;
}

void veySound::SetEffectVelocity(int effect, const D3DVECTOR& velocity)
{
    if (IsValidEffect(effect))
        effects[(size_t)effect].params3D.vVelocity = velocity;
}

void veySound::SetEffectDistances(int effect, float minimum, float maximum)
{
    if (!IsValidEffect(effect))
        return;
    DS3DBUFFER& p = effects[(size_t)effect].params3D;
    p.flMinDistance = minimum;
    p.flMaxDistance = maximum;
}

void veySound::SetEffectCone(int effect, DWORD insideAngle, DWORD outsideAngle, LONG outsideVolume,
                             const D3DVECTOR& orientation)
{
    if (!IsValidEffect(effect))
        return;
    DS3DBUFFER& p = effects[(size_t)effect].params3D;
    p.dwInsideConeAngle = insideAngle;
    p.dwOutsideConeAngle = outsideAngle;
    p.lConeOutsideVolume = outsideVolume;
    p.vConeOrientation = orientation;
}

void veySound::SetEffectVolume(int effect, LONG volume)
{
    if (IsValidEffect(effect))
        effects[(size_t)effect].volume = volume;
}

void veySound::SetVoicePosition(int voice, const D3DVECTOR& position)
{
    // A deferred change is held back until the listener commits its deferred settings, so many
    // voices can move at the same moment. Voices of effects that aren't 3D have no buffer3D and
    // are skipped.
    if (IsValidVoice(voice) && voices[(size_t)voice].buffer3D)
        voices[(size_t)voice].buffer3D->SetPosition(position.x, position.y, position.z, DS3D_DEFERRED);
}

void veySound::SetVoiceVelocity(int voice, const D3DVECTOR& velocity)
{
    if (IsValidVoice(voice) && voices[(size_t)voice].buffer3D)
        voices[(size_t)voice].buffer3D->SetVelocity(velocity.x, velocity.y, velocity.z, DS3D_DEFERRED);
}

void veySound::SetVoiceVolume(int voice, LONG volume)
{
    if (IsValidVoice(voice) && voices[(size_t)voice].buffer)
        voices[(size_t)voice].buffer->SetVolume(volume);
}

void veySound::StopVoice(int voice)
{
    if (IsValidVoice(voice) && voices[(size_t)voice].buffer)
        voices[(size_t)voice].buffer->Stop();
}

int veySound::AddMusic(const char* fileName)
{
    if (!fileName)
        return -1;
    std::string name = NormalisedName(fileName);
    for (size_t i = 0; i < music.size(); ++i)
        if (music[i].fileName == name)
            return (int)i;
    // Only the name is recorded; the file is opened at the first PlayMusic, so a missing one goes
    // unnoticed until then.
    music.push_back(veyMusicRecord{nullptr, name});
    return (int)music.size() - 1;
}

HRESULT veySound::LoadMusic(veyMusicRecord& record)
{
    if (!loader)
        return E_FAIL;
    WCHAR name[MAX_PATH];
    if (!WideName(record.fileName.c_str(), name))
        return E_FAIL;
    IDirectMusicSegment8* segment = nullptr;
    HRESULT hr = loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, name,
                                            reinterpret_cast<void**>(&segment));
    // A partial load is accepted, as the segment can still be played. Any other success code
    // counts as failure and is turned into E_FAIL, so PlayMusic's FAILED test catches it.
    if ((hr != S_OK && hr != DMUS_S_PARTIALLOAD) || !segment) {
        ReleaseInterface(segment);
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The download gives the performance the instruments the segment needs. Its result is only
    // logged, and the segment is kept in either case.
    HRESULT downloaded = segment->Download(performance);
    if (host.log)
        host.log->CheckDirectMusic(downloaded);
    record.segment = segment;
    return hr;
}

HRESULT veySound::PlayMusic(int index, DWORD repeats)
{
    if (index < 0 || (size_t)index >= music.size() || !musicEnabled)
        return 0;
    veyMusicRecord& record = music[(size_t)index];
    if (!record.segment) {
        HRESULT hr = LoadMusic(record);
        if (FAILED(hr))
            return hr;
    }
    if (!performance)
        return E_FAIL;
    // Repeats are counted after the first pass: 0 plays the segment once, 2 plays it three times.
    record.segment->SetRepeats(repeats);
    return performance->PlaySegmentEx(record.segment, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
}

void veySound::StopMusic(int index)
{
    if (index < 0 || (size_t)index >= music.size() || !music[(size_t)index].segment || !performance)
        return;
    performance->StopEx(music[(size_t)index].segment, 0, 0);
}

bool veySound::IsMusicPlaying(int index) const
{
    if (index < 0 || (size_t)index >= music.size() || !music[(size_t)index].segment || !performance)
        return false;
    // Only a plain yes counts: a failed query is not a playing segment.
    return performance->IsPlaying(music[(size_t)index].segment, nullptr) == S_OK;
}

int veySound::AddStream(const char* fileName)
{
    if (!fileName)
        return -1;
    std::string name = NormalisedName(fileName);
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].fileName == name)
            return (int)i;
    veyStreamRecord record;
    record.fileName = name;
    streams.push_back(record);
    return (int)streams.size() - 1;
}

// Builds a filter graph for the file and fetches its control and position interfaces. It leaves a
// record with all three set or, on failure, all three null. PlayStream relies on this when it
// tests only the graph before using the other two.
HRESULT veySound::LoadStream(veyStreamRecord& record)
{
    ReleaseStream(record);
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&record.graph));
    if (FAILED(hr) || !record.graph) {
        record.graph = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The assignments inside the tests keep the code of whichever query failed, and the second
    // query is skipped if the first fails.
    if (FAILED(hr = record.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&record.control))) ||
        FAILED(hr = record.graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&record.position)))) {
        ReleaseStream(record);
        return hr;
    }
    WCHAR name[MAX_PATH];
    if (!WideName(record.fileName.c_str(), name)) {
        ReleaseStream(record);
        return E_FAIL;
    }
    hr = record.graph->RenderFile(name, nullptr);
    if (FAILED(hr)) {
        // A graph that renders nothing would be built again at every play all the same.
        if (host.log)
            host.log->AddValue("Failed loading stream: ", record.fileName);
        ReleaseStream(record);
    }
    return hr;
}

HRESULT veySound::PlayStream(int index)
{
    if (index < 0 || (size_t)index >= streams.size() || !musicEnabled)
        return 0;
    veyStreamRecord& record = streams[(size_t)index];
    if (!record.graph) {
        HRESULT hr = LoadStream(record);
        if (FAILED(hr))
            return hr;
    }
    // The graph is reused between plays and remembers where it stopped, so each play rewinds to
    // the start first.
    record.position->put_CurrentPosition(0.0);
    return record.control->Run();
}

void veySound::StopStream(int index)
{
    if (index < 0 || (size_t)index >= streams.size() || !streams[(size_t)index].control)
        return;
    streams[(size_t)index].control->Stop();
}

bool veySound::IsStreamPlaying(int index) const
{
    if (index < 0 || (size_t)index >= streams.size())
        return false;
    const veyStreamRecord& record = streams[(size_t)index];
    if (!record.graph || !record.position)
        return false;
    REFTIME position = 0.0;
    REFTIME duration = 0.0;
    // A failed query of either time counts as not playing.
    if (FAILED(record.position->get_CurrentPosition(&position)) || FAILED(record.position->get_Duration(&duration)))
        return false;
    return position < duration;
}

void veySound::PrintVersion()
{
    Console("VEYSound v1.3", kSoundConsoleInfo);
}

} // namespace VEY
