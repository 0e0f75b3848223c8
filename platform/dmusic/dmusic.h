#pragma once
// Our stand-in for DirectMusic: a performance playing segments through the DirectSound device's
// mixer. Segments are sound files (WAV, OGG, FLAC) or standard MIDI files, the latter rendered
// with the installed General MIDI sound font; DirectMusic's own segment files are not read.
#include "platform/com/com.h"
#include "platform/dsound/dsound.h"

typedef LONG MUSIC_TIME;
typedef LONGLONG REFERENCE_TIME;

#define MAKE_DMHRESULTSUCCESS(code) MAKE_HRESULT(0, 0x878, 0x1000 + (code))
#define MAKE_DMHRESULTERROR(code) MAKE_HRESULT(1, 0x878, 0x1000 + (code))

constexpr HRESULT DMUS_S_PARTIALLOAD = MAKE_DMHRESULTSUCCESS(0x091);
constexpr HRESULT DMUS_E_LOADER_FAILEDOPEN = MAKE_DMHRESULTERROR(0x170);

constexpr DWORD DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
constexpr DWORD DMUS_APATH_DYNAMIC_3D = 6;
constexpr DWORD DMUS_APATH_DYNAMIC_MONO = 7;
constexpr DWORD DMUS_APATH_DYNAMIC_STEREO = 8;

constexpr DWORD DMUS_AUDIOF_3D = 0x1;
constexpr DWORD DMUS_AUDIOF_ENVIRON = 0x2;
constexpr DWORD DMUS_AUDIOF_EAX = 0x4;
constexpr DWORD DMUS_AUDIOF_DMOS = 0x8;
constexpr DWORD DMUS_AUDIOF_STREAMING = 0x10;
constexpr DWORD DMUS_AUDIOF_BUFFERS = 0x20;
constexpr DWORD DMUS_AUDIOF_ALL = 0x3F;

constexpr DWORD DMUS_SEG_REPEAT_INFINITE = 0xFFFFFFFFu;

extern const CLSID CLSID_DirectMusicPerformance;
extern const CLSID CLSID_DirectMusicLoader;
extern const CLSID CLSID_DirectMusicSegment;
extern const IID IID_IDirectMusicPerformance8;
extern const IID IID_IDirectMusicLoader8;
extern const IID IID_IDirectMusicSegment;
extern const IID IID_IDirectMusicSegment8;
extern const IID IID_IDirectMusicSegmentState;
extern const IID IID_IDirectMusicAudioPath;
extern const GUID GUID_DirectMusicAllTypes;

struct IDirectMusic; // never created here; InitAudio hands back null for it
struct DMUS_AUDIOPARAMS;

struct IDirectMusicSegmentState : IUnknown {
};

struct IDirectMusicSegment : IUnknown {
    virtual HRESULT SetRepeats(DWORD repeats) = 0;
    virtual HRESULT GetRepeats(DWORD* repeats) = 0;
};

struct IDirectMusicSegment8 : IDirectMusicSegment {
    virtual HRESULT Download(IUnknown* audioPath) = 0;
    virtual HRESULT Unload(IUnknown* audioPath) = 0;
};

struct IDirectMusicAudioPath : IUnknown {
    virtual HRESULT Activate(BOOL activate) = 0;
    // Hundredths of a decibel, reached over `duration` milliseconds (we change it at once).
    virtual HRESULT SetVolume(LONG volume, DWORD duration) = 0;
};

struct IDirectMusicPerformance8 : IUnknown {
    // directSound: the device to play through; when it points at null a device is made and
    // handed back; when it is null the performance opens its own output.
    virtual HRESULT InitAudio(IDirectMusic** directMusic, IDirectSound** directSound, HWND window,
                              DWORD defaultPathType, DWORD performanceChannels, DWORD flags,
                              DMUS_AUDIOPARAMS* params) = 0;
    virtual HRESULT CreateStandardAudioPath(DWORD type, DWORD performanceChannels, BOOL activate,
                                            IDirectMusicAudioPath** audioPath) = 0;
    virtual HRESULT GetDefaultAudioPath(IDirectMusicAudioPath** audioPath) = 0;
    virtual HRESULT PlaySegmentEx(IUnknown* source, WCHAR* segmentName, IUnknown* transition, DWORD flags,
                                  LONGLONG startTime, IDirectMusicSegmentState** segmentState, IUnknown* from,
                                  IUnknown* audioPath) = 0;
    virtual HRESULT StopEx(IUnknown* objectToStop, LONGLONG stopTime, DWORD flags) = 0;
    // S_OK while the segment sounds, S_FALSE when it does not.
    virtual HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* segmentState) = 0;
    virtual HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* segmentState, MUSIC_TIME stopTime,
                         DWORD flags) = 0;
    virtual HRESULT CloseDown() = 0;
};

struct IDirectMusicLoader8 : IUnknown {
    // Relative file names given to LoadObjectFromFile are looked up in this folder.
    virtual HRESULT SetSearchDirectory(REFGUID objectClass, WCHAR* path, BOOL clear) = 0;
    virtual HRESULT LoadObjectFromFile(REFGUID objectClass, REFIID iid, WCHAR* filePath, void** object) = 0;
};
