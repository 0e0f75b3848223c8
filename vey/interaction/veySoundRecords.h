#pragma once
// The records of the sound system's tables: registered effects, playing voices, music and
// stream files. Each table's index is the handle the callers keep.
#include "platform/dmusic/dmusic.h"
#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"

#include <memory>
#include <string>

namespace VEY {

// One registered .sfx file; never removed while the sound system lives.
struct veySoundEffect {
    WAVEFORMATEX format{};
    // Null after a scene switch until the next play reads the file again.
    std::unique_ptr<BYTE[]> samples;
    DWORD sampleBytes = 0;
    std::string fileName;
    // 0 never takes a voice from another effect.
    int32_t priority = 0;
    bool is3D = false;
    // Hundredths of a decibel; 0 is full volume.
    LONG volume = 0;
    DS3DBUFFER params3D{};

    // Position and velocity 0, full cones, cone orientation up, distances 1 to 10^9.
    static DS3DBUFFER Default3DParameters()
    {
        DS3DBUFFER p{};
        static_assert(sizeof(DS3DBUFFER) == 64, "the 3D parameters as the platform lays them out");
        p.dwSize = sizeof(DS3DBUFFER);
        p.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
        p.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
        p.vConeOrientation = D3DVECTOR{0.0f, 1.0f, 0.0f};
        p.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
        p.flMinDistance = DS3D_DEFAULTMINDISTANCE;
        p.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
        p.dwMode = DS3DMODE_NORMAL;
        return p;
    }
};

// A voice whose buffer is null is dead and waits for Update to erase it.
struct veySoundVoice {
    int32_t priority = 0;
    IDirectSoundBuffer8* buffer = nullptr;
    IDirectSound3DBuffer* buffer3D = nullptr;
};

struct veyMusicRecord {
    IDirectMusicSegment8* segment = nullptr;
    std::string fileName;
};

struct veyStreamRecord {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaPosition* position = nullptr;
    std::string fileName;
};

} // namespace VEY
