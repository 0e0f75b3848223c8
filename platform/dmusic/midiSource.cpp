#include "platform/dmusic/midiSource.h"
#include "platform/dmusic/soundFont.h"

#include <fluidsynth.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kRate = 44100;

class MidiSource final : public PcmSource {
public:
    ~MidiSource() override
    {
        if (player)
            delete_fluid_player(player);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    bool Open(const std::string& file, const std::string& font, const char* who)
    {
        path = file;
        settings = new_fluid_settings();
        if (!settings)
            return false;
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        // The player advances with the samples we render, not with the wall clock.
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        synth = new_fluid_synth(settings);
        if (!synth)
            return false;
        if (fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
            std::fprintf(stderr, "%s: cannot load the sound font \"%s\"\n", who, font.c_str());
            return false;
        }
        return Seek(0);
    }

    int Rate() const override { return kRate; }
    long long Frames() const override { return -1; }

    size_t Read(float* stereo, size_t frames) override
    {
        if (!player || fluid_player_get_status(player) == FLUID_PLAYER_DONE)
            return 0;
        if (fluid_synth_write_float(synth, (int)frames, stereo, 0, 2, stereo, 1, 2) != FLUID_OK)
            return 0;
        return frames;
    }

    bool Seek(long long frame) override
    {
        if (frame != 0)
            return false;
        if (player)
            delete_fluid_player(player);
        fluid_synth_system_reset(synth);
        player = new_fluid_player(synth);
        if (!player || fluid_player_add(player, path.c_str()) != FLUID_OK || fluid_player_play(player) != FLUID_OK) {
            std::fprintf(stderr, "MIDI: cannot play \"%s\"\n", path.c_str());
            return false;
        }
        return true;
    }

private:
    std::string path;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
};

} // namespace

bool LooksLikeMidiFile(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char head[4] = {};
    size_t n = std::fread(head, 1, 4, f);
    std::fclose(f);
    return n == 4 && std::memcmp(head, "MThd", 4) == 0;
}

std::unique_ptr<PcmSource> OpenMidiFile(const char* path, const char* who)
{
    if (!fluid_is_midifile(path)) {
        std::fprintf(stderr, "%s: \"%s\" is not a standard MIDI file\n", who, path);
        return nullptr;
    }
    std::string font = FindGeneralMidiSoundFont();
    if (font.empty()) {
        std::fprintf(stderr, "%s: no General MIDI sound font is installed; \"%s\" cannot be played\n", who, path);
        return nullptr;
    }
    auto source = std::make_unique<MidiSource>();
    if (!source->Open(path, font, who))
        return nullptr;
    return source;
}
