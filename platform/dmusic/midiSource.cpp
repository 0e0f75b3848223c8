/*
 * Renders a standard MIDI file to 44.1 kHz float stereo through FluidSynth. OpenMidiFile checks
 * the file's chunks, finds a sound font and only then builds a MidiSource, whose Open sets up
 * settings, synthesizer and player in that order. After that, each Read advances the player by the
 * frames it renders, and Seek(0) starts the piece again with a new player on the same synthesizer.
 */
#include "platform/dmusic/midiSource.h"
#include "platform/dmusic/soundFont.h"

#include <fluidsynth.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kRate = 44100;

class MidiSource final : public PcmSource {
public:
    // Goes in reverse order of creation, since the player uses the synthesizer and the synthesizer
    // its settings. The null tests cover an Open that stopped halfway.
    ~MidiSource() override
    {
        if (player)
            delete_fluid_player(player);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    // Must succeed before Read or Seek is used. Both settings have to be in place before the
    // synthesizer is created from them.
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
    // The length in frames is not worked out beforehand; the end shows only when Read returns 0.
    long long Frames() const override { return -1; }

    // Gives either all the frames asked for or 0, so the last block may end in silence.
    size_t Read(float* stereo, size_t frames) override
    {
        if (!player || fluid_player_get_status(player) == FLUID_PLAYER_DONE)
            return 0;
        // The player lingers two seconds past the last event; the music ends when its last
        // tick has passed and the last note has died away.
        int total = fluid_player_get_total_ticks(player);
        if (total > 0 && fluid_player_get_current_tick(player) >= total && fluid_synth_get_active_voice_count(synth) == 0)
            return 0;
        // Both channels go into one buffer, left from index 0 and right from index 1, each in
        // steps of 2: frame 3 lands in stereo[6] and stereo[7].
        if (fluid_synth_write_float(synth, (int)frames, stereo, 0, 2, stereo, 1, 2) != FLUID_OK)
            return 0;
        return frames;
    }

    // Only a rewind to the start is possible. The reset silences notes still sounding from the
    // previous pass; the sound font stays loaded.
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

// Takes at most 4 bytes, the width of the result. The two bytes 01 E0 give 480.
uint32_t BigEndian(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// The header chunk and every track chunk it announces must be whole; the synthesizer's player
// would otherwise end a damaged file in silence with nothing said. Only the chunk headers are
// read: a file's size says nothing of what it holds, so nothing is sized by it.
bool MidiChunksAreWhole(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char b[14];
    bool whole = false;
    struct stat info {};
    if (fstat(fileno(f), &info) == 0 && std::fread(b, 1, sizeof b, f) == sizeof b &&
        std::memcmp(b, "MThd", 4) == 0) {
        const uint64_t size = (uint64_t)info.st_size;
        uint32_t headerLength = BigEndian(&b[4], 4);
        uint32_t format = BigEndian(&b[8], 2);
        uint32_t tracks = BigEndian(&b[10], 2);
        uint32_t division = BigEndian(&b[12], 2);
        // A header longer than 6 bytes is accepted and its extra bytes skipped. The 64-bit sum
        // keeps a huge length from wrapping past the size test.
        if (headerLength >= 6 && format <= 2 && tracks != 0 && division != 0 && 8 + (uint64_t)headerLength <= size) {
            uint64_t at = 8 + (uint64_t)headerLength;
            uint32_t found = 0;
            // Chunks of other kinds are stepped over without counting, and bytes after the last
            // announced track are not looked at. Each round moves on by at least 8 bytes, so the
            // file's size bounds the loop.
            while (found < tracks) {
                unsigned char chunk[8];
                if (at + 8 > size || fseeko(f, (off_t)at, SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8)
                    break;
                uint32_t length = BigEndian(&chunk[4], 4);
                // Cannot go below zero, as at + 8 <= size was just tested. With size 100 and at
                // 14, a length up to 78 passes.
                if (length > size - at - 8)
                    break;
                if (std::memcmp(chunk, "MTrk", 4) == 0)
                    ++found;
                at += 8 + (uint64_t)length;
            }
            whole = found == tracks;
        }
    }
    std::fclose(f);
    return whole;
}

} // namespace

// Looks at the first four bytes only, so a damaged file can still pass here and be refused by
// OpenMidiFile.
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
    if (!fluid_is_midifile(path) || !MidiChunksAreWhole(path)) {
        std::fprintf(stderr, "%s: \"%s\" is not a standard MIDI file or is damaged\n", who, path);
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
