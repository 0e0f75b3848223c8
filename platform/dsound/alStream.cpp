/*
 * Keeps one OpenAL source supplied with decoded frames by passing four buffers round a queue.
 * Start seeks the decoder and launches a thread in Run, which fills the buffers through Fill,
 * plays them and refills them as they are used up. queue mirrors what is on the AL source, with
 * the file frame where each buffer begins, so Position can turn AL's offset into a time. Stop
 * joins the thread before it touches the source, and keeps the place in heardFrame.
 */
#define AL_ALEXT_PROTOTYPES
#include "platform/dsound/alStream.h"

#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
// At 44100 Hz one buffer lasts about 46 ms and the four about 186 ms, well above the 10 ms at
// which Run looks for used ones.
constexpr size_t kFramesPerBuffer = 2048;
}

std::unique_ptr<AlStream> AlStream::Create(std::shared_ptr<AlDevice> device, std::unique_ptr<PcmSource> pcm)
{
    if (!device || !pcm)
        return nullptr;
    if (!device->HasFloat32()) {
        std::fprintf(stderr, "sound stream: the OpenAL library cannot play float samples\n");
        return nullptr;
    }
    std::unique_ptr<AlStream> out(new AlStream());
    out->device = std::move(device);
    out->pcm = std::move(pcm);
    out->device->MakeCurrent();
    alGenSources(1, &out->source);
    if (AlFailed("sound stream source")) {
        // Zero marks the name as not made, so the destructor skips it.
        out->source = 0;
        return nullptr;
    }
    alGenBuffers(4, out->buffers);
    if (AlFailed("sound stream buffers")) {
        std::fill(std::begin(out->buffers), std::end(out->buffers), 0);
        return nullptr;
    }
    // The file's own channels go straight to the speakers: no placing, no distance.
    alSourcei(out->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(out->source, AL_ROLLOFF_FACTOR, 0.0f);
    if (out->device->HasDirectChannels())
        alSourcei(out->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alGetError();
    return out;
}

AlStream::~AlStream()
{
    Join();
    if (!device)
        return;
    device->MakeCurrent();
    if (source) {
        alSourceStop(source);
        // Detaches the whole queue; AL refuses to delete buffers that a source still holds.
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
    }
    if (buffers[0])
        alDeleteBuffers(4, buffers);
    alGetError();
}

void AlStream::Join()
{
    if (thread.joinable()) {
        stopping = true;
        wake.notify_all();
        thread.join();
    }
}

bool AlStream::Start(double seconds, unsigned repeats)
{
    // Joins the old thread, so that the decoder is not read while it is being sought.
    Stop();
    long long frames = pcm->Frames();
    long long frame = seconds > 0.0 ? (long long)(seconds * pcm->Rate()) : 0;
    if (frames >= 0 && frame >= frames)
        frame = frames;
    if (!pcm->Seek(frame)) {
        std::fprintf(stderr, "sound stream: cannot seek to %.3f s\n", seconds);
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        queue.clear();
        readFrame = frame;
        heardFrame = frame;
    }
    stopping = false;
    finished = false;
    running = true;
    thread = std::thread(&AlStream::Run, this, repeats);
    return true;
}

void AlStream::Stop()
{
    if (!running && !thread.joinable())
        return;
    Join();
    // Taken while the queue and the source are still intact; alSourceStop would reset the offset
    // that Position reads.
    long long at = (long long)(Position() * pcm->Rate());
    device->MakeCurrent();
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alGetError();
    std::lock_guard<std::mutex> hold(lock);
    queue.clear();
    heardFrame = at;
    running = false;
}

double AlStream::Position() const
{
    if (finished)
        return Duration();
    long long frame;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (queue.empty()) {
            frame = heardFrame;
        } else {
            device->MakeCurrent();
            ALint offset = 0;
            alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
            // AL counts the offset from the first buffer still queued, played out or not, which is
            // the front entry here.
            frame = queue.front().startFrame + offset;
        }
    }
    // With 10000 frames, a buffer starting at 9000 and an offset of 1500 give 10500, which is
    // frame 500 of the next round.
    long long frames = pcm->Frames();
    // A buffer that runs over the loop point starts near the end of the file.
    if (frames > 0 && frame > frames)
        frame -= frames;
    return (double)frame / pcm->Rate();
}

double AlStream::Duration() const
{
    long long frames = pcm->Frames();
    return frames < 0 ? 0.0 : (double)frames / pcm->Rate();
}

void AlStream::SetGain(float gain)
{
    device->MakeCurrent();
    alSourcef(source, AL_GAIN, gain);
}

size_t AlStream::Fill(ALuint buffer, unsigned& repeats)
{
    std::vector<float> frames(kFramesPerBuffer * 2);
    long long start;
    {
        std::lock_guard<std::mutex> hold(lock);
        start = readFrame;
    }
    long long cursor = start;
    size_t got = 0;
    bool rewound = false;
    while (got < kFramesPerBuffer) {
        size_t n = pcm->Read(frames.data() + got * 2, kFramesPerBuffer - got);
        got += n;
        cursor += (long long)n;
        if (n > 0) {
            rewound = false;
            continue;
        }
        // At the end: go round again while repeats are left (a source with no frames stops).
        if (repeats == 0 || rewound || !pcm->Seek(0))
            break;
        if (repeats != kForever)
            --repeats;
        // A read that gives nothing straight after a rewind means an empty source; without this
        // flag kForever would loop here for good.
        rewound = true;
        cursor = 0;
    }
    if (got == 0)
        return 0;
    alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, frames.data(), (ALsizei)(got * 2 * sizeof(float)), pcm->Rate());
    if (AlFailed("sound stream upload"))
        return 0;
    std::lock_guard<std::mutex> hold(lock);
    queue.push_back(Queued{buffer, start});
    // This is where the next buffer starts. Filling from 9000 in a file of 10000 frames reads 1000
    // before the rewind and 1048 after it, so it becomes 1048.
    readFrame = cursor;
    return got;
}

void AlStream::Run(unsigned repeats)
{
    device->MakeCurrent();
    for (ALuint b : buffers) {
        if (Fill(b, repeats) == 0)
            break;
        alSourceQueueBuffers(source, 1, &b);
    }
    bool empty;
    {
        std::lock_guard<std::mutex> hold(lock);
        empty = queue.empty();
    }
    if (!empty)
        alSourcePlay(source);
    AlFailed("sound stream start");
    while (!empty) {
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait_for(hold, std::chrono::milliseconds(10), [this] { return stopping.load(); });
        }
        if (stopping)
            break;
        // The state is read before the processed count: a source that stopped then has
        // every buffer processed, so only fresh data is played again. Read afterwards, a
        // source finishing in between would replay its last buffer.
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source, 1, &b);
            {
                std::lock_guard<std::mutex> hold(lock);
                if (!queue.empty()) {
                    queue.pop_front();
                    heardFrame = queue.empty() ? readFrame : queue.front().startFrame;
                }
            }
            // At the end of the data the buffer is left off the queue, which thus drains until
            // empty ends the loop.
            if (Fill(b, repeats) > 0)
                alSourceQueueBuffers(source, 1, &b);
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            empty = queue.empty();
        }
        if (!empty && state != AL_PLAYING)
            alSourcePlay(source); // the thread fell behind; go on from what is queued
        alGetError();
    }
    if (empty && !stopping) {
        // Set before the callback, so IsPlaying is already false there. The callback runs on this
        // thread, so it must not call Start or Stop or destroy the stream, all of which join it.
        finished = true;
        if (finishedCallback)
            finishedCallback();
    }
    AlReleaseThreadContext();
}
