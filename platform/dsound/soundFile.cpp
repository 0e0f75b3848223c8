/*
 * Reads a sound file through libsndfile and delivers it as interleaved stereo floats, whatever its
 * channel count. OpenSoundFile checks the header before it builds a SoundFileSource, which then
 * owns the handle and closes it.
 */
#include "platform/dsound/alStream.h"

#include <sndfile.h>

#include <cstdio>
#include <vector>

namespace {

class SoundFileSource final : public PcmSource {
public:
    SoundFileSource(SNDFILE* file, const SF_INFO& info) : file(file), info(info) {}
    ~SoundFileSource() override { sf_close(file); }

    int Rate() const override { return info.samplerate; }
    long long Frames() const override { return (long long)info.frames; }

    size_t Read(float* stereo, size_t frames) override
    {
        // Sized in the file's own channel layout, since sf_readf_float writes one sample per
        // channel for each frame.
        scratch.resize(frames * (size_t)info.channels);
        sf_count_t got = sf_readf_float(file, scratch.data(), (sf_count_t)frames);
        if (got <= 0)
            return 0;
        for (sf_count_t i = 0; i < got; ++i) {
            const float* in = &scratch[(size_t)i * (size_t)info.channels];
            stereo[i * 2] = in[0];
            // Mono goes to both sides; beyond two channels the rest is dropped, so of a
            // six-channel frame in[0] and in[1] remain.
            stereo[i * 2 + 1] = info.channels > 1 ? in[1] : in[0];
        }
        return (size_t)got;
    }

    bool Seek(long long frame) override { return sf_seek(file, (sf_count_t)frame, SEEK_SET) >= 0; }

private:
    SNDFILE* file;
    SF_INFO info;
    std::vector<float> scratch;
};

} // namespace

std::unique_ptr<PcmSource> OpenSoundFile(const char* path, const char* who)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        if (who)
            std::fprintf(stderr, "%s: cannot read sound file \"%s\": %s\n", who, path, sf_strerror(nullptr));
        return nullptr;
    }
    if (info.frames <= 0 || info.channels < 1 || info.samplerate <= 0) {
        // A null who keeps failures silent.
        if (who)
            std::fprintf(stderr, "%s: sound file \"%s\" holds no sound\n", who, path);
        // No SoundFileSource exists yet to close the handle.
        sf_close(file);
        return nullptr;
    }
    return std::make_unique<SoundFileSource>(file, info);
}
