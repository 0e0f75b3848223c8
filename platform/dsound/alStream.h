#pragma once
// Layer-internal: a decoded file streamed to one OpenAL source by a thread of its own, for the
// music segments and the filter graphs' audio.
#include "platform/dsound/alDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Stereo float frames from a decoder.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    virtual int Rate() const = 0;
    // Frames in the whole source, or -1 when the decoder cannot tell.
    virtual long long Frames() const = 0;
    // Fills up to `frames` interleaved left/right frames; fewer only at the end.
    virtual size_t Read(float* stereo, size_t frames) = 0;
    virtual bool Seek(long long frame) = 0;
};

class AlStream {
public:
    static constexpr unsigned kForever = 0xFFFFFFFFu;

    // Null, with a line on stderr, when no source can be had.
    static std::unique_ptr<AlStream> Create(std::shared_ptr<AlDevice> device, std::unique_ptr<PcmSource> pcm);
    ~AlStream();
    AlStream(const AlStream&) = delete;
    AlStream& operator=(const AlStream&) = delete;

    // Plays from `seconds`, then `repeats` more times from the start (kForever: until stopped).
    bool Start(double seconds, unsigned repeats);
    // Stops and keeps the place, so that Start(Position()) goes on.
    void Stop();
    bool IsPlaying() const { return running && !finished; }
    double Position() const;
    double Duration() const;
    void SetGain(float gain);
    // Called on the stream's thread when the last frame has been heard.
    void OnFinished(std::function<void()> callback) { finishedCallback = std::move(callback); }

private:
    AlStream() = default;
    void Run(unsigned repeats);
    size_t Fill(ALuint buffer, unsigned& repeats);
    void Join();

    struct Queued {
        ALuint buffer;
        long long startFrame;
    };

    std::shared_ptr<AlDevice> device;
    std::unique_ptr<PcmSource> pcm;
    ALuint source = 0;
    ALuint buffers[4] = {};
    std::thread thread;
    mutable std::mutex lock; // guards queue, readFrame, heardFrame and the wake-up
    std::condition_variable wake;
    std::deque<Queued> queue;
    long long readFrame = 0;
    long long heardFrame = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::function<void()> finishedCallback;
};

// A sound file libsndfile can read (WAV, OGG, FLAC, ...); null otherwise, with a line on stderr
// naming `who` unless that is null (a caller that tries another way next).
std::unique_ptr<PcmSource> OpenSoundFile(const char* path, const char* who);
