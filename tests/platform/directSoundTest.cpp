/*
 * Drives the DirectSound interfaces and checks two things: the result codes they return and the
 * sound that lands in a wave capture. Tests of the sound build a Device, fill buffers with a 441
 * Hz tone, play them, close the Device and then read the capture, where each separate sound shows
 * up as a burst. Where a table of cases shares one Device, the sounds are played one after
 * another, so the bursts come in table order and are matched by index. Gains are mostly compared
 * with the first burst, which makes the first case the reference.
 */
#include "platform/dsound/dsound.h"
#include "tests/platform/soundOutput.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace SoundTest;

namespace {

// Any non-null window will do: the device only refuses a missing one.
HWND TestWindow()
{
    static HWND__* window = reinterpret_cast<HWND__*>(0x1000);
    return window;
}

// The derived fields must agree with the others: 16 bits on one channel is 2 bytes a frame, and
// 44100 frames a second make 88200 bytes. Tests that alter the channels set these again.
WAVEFORMATEX Mono16()
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = kRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = kRate * 2;
    return f;
}

// A device with its primary buffer and listener, released in the order the engine releases them.
class Device {
public:
    Device()
    {
        CapturePath();
        if (FAILED(DirectSoundCreate8(nullptr, &ds, nullptr)) || !ds)
            return;
        ds->SetCooperativeLevel(TestWindow(), DSSCL_PRIORITY);
        // Size in bytes and format stay zero: a primary buffer is described without them, and
        // CreationRefusesBadDescriptions expects one with bytes to be refused.
        DSBUFFERDESC desc{};
        desc.dwSize = DSBUFFERDESC_PLATFORM_SIZE;
        // The 3D flag is what lets the primary buffer hand out the listener that the placement
        // tests use.
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_LOCSOFTWARE;
        if (SUCCEEDED(ds->CreateSoundBuffer(&desc, &primary, nullptr)))
            primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener));
    }

    ~Device() { Close(); }

    // Pointers returned by Buffer are dead after this. The list is emptied and the members
    // cleared, so the destructor may call it again without releasing anything twice.
    void Close()
    {
        for (IDirectSoundBuffer* b : buffers)
            b->Release();
        buffers.clear();
        if (listener)
            listener->Release();
        if (primary)
            primary->Release();
        if (ds)
            ds->Release();
        listener = nullptr;
        primary = nullptr;
        ds = nullptr;
    }

    bool Ready() const { return ds && primary && listener; }

    // A mono 16-bit buffer holding the samples; kept until Close.
    IDirectSoundBuffer* Buffer(const std::vector<int16_t>& samples, DWORD flags)
    {
        WAVEFORMATEX format = Mono16();
        DSBUFFERDESC desc{};
        desc.dwSize = DSBUFFERDESC_PLATFORM_SIZE;
        desc.dwFlags = flags;
        // Two bytes a sample: a tone of 0.1 s has 4410 samples and takes 8820 bytes.
        desc.dwBufferBytes = (DWORD)(samples.size() * 2);
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* b = nullptr;
        if (FAILED(ds->CreateSoundBuffer(&desc, &b, nullptr)))
            return nullptr;
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // With the entire-buffer flag the offset and length are ignored, and the range comes back
        // in one piece from the start. That is why the copy below fills the first part and leaves
        // the second alone.
        if (FAILED(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) {
            // The buffer is not in the list yet, so Close would not find it and it has to be
            // released here.
            b->Release();
            return nullptr;
        }
        std::memcpy(p1, samples.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        // From here the list owns the reference; callers must not release the pointer they get.
        buffers.push_back(b);
        return b;
    }

    IDirectSound8* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;
};

// A failed status call counts as not playing, so waiting loops end on it too.
bool IsPlaying(IDirectSoundBuffer* b)
{
    DWORD status = 0;
    return SUCCEEDED(b->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

// False if the sound does not start or has not ended within 3 seconds, which is also what a
// looping buffer would give.
bool PlayToEnd(IDirectSoundBuffer* b)
{
    return SUCCEEDED(b->Play(0, 0, 0)) && WaitFor([&] { return !IsPlaying(b); }, 3.0);
}

} // namespace

TEST(DirectSound, PlayedBufferReachesTheOutput)
{
    Device device;
    ASSERT_TRUE(device.Ready());
    IDirectSoundBuffer* b = device.Buffer(Tone16(441.0, 0.1, 0.5), DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC);
    ASSERT_NE(b, nullptr);
    // A filled buffer must stay silent until Play, and the status must show playing as soon as
    // Play returns.
    EXPECT_FALSE(IsPlaying(b));
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_TRUE(IsPlaying(b));
    ASSERT_TRUE(WaitFor([&] { return !IsPlaying(b); }, 3.0));
    device.Close();

    Capture c;
    ASSERT_TRUE(ReadCapture(c));
    EXPECT_EQ(c.rate, kRate);
    std::vector<Burst> left = FindBursts(c.left);
    std::vector<Burst> right = FindBursts(c.right);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    // 100 ms of a 441 Hz tone: 4410 frames, 88 sign changes; centred, so alike on both sides.
    EXPECT_NEAR((double)left[0].Length(), 4410.0, 60.0);
    EXPECT_NEAR(ZeroCrossings(c.left, left[0].begin, left[0].end), 88, 2);
    EXPECT_NEAR(left[0].peak, right[0].peak, 0.01f);
    // Just a lower bound, since the level of a centred mono sound on each side is not what this
    // test settles.
    EXPECT_GT(left[0].peak, 0.2f);
}

TEST(DirectSound, VolumeIsHundredthsOfADecibel)
{
    // 10^(v/2000), by hand: -600 is 0.5012, -2000 is 0.1, -1000 is 0.3162.
    struct Case {
        LONG volume;
        double gain;
    } cases[] = {{0, 1.0}, {-600, 0.501187}, {-2000, 0.1}, {-1000, 0.316228}};
    Device device;
    ASSERT_TRUE(device.Ready());
    for (const Case& c : cases) {
        IDirectSoundBuffer* b = device.Buffer(Tone16(441.0, 0.06, 0.5), DSBCAPS_CTRLVOLUME);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        // 1 is above the highest legal volume, so a GetVolume that leaves the variable alone
        // cannot match a case.
        LONG read = 1;
        EXPECT_EQ(b->GetVolume(&read), DS_OK);
        EXPECT_EQ(read, c.volume);
        ASSERT_TRUE(PlayToEnd(b));
    }
    device.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    // The low threshold is for the -2000 case, whose tone peaks at 0.05 or less and must still be
    // found as a burst.
    std::vector<Burst> bursts = FindBursts(capture.left, 0.005f);
    ASSERT_EQ(bursts.size(), std::size(cases));
    // Dividing by the first burst, played at volume 0, cancels whatever gain centring adds, so the
    // table must begin with that case.
    for (size_t i = 0; i < bursts.size(); ++i)
        EXPECT_NEAR(bursts[i].peak / bursts[0].peak, cases[i].gain, 0.01 * cases[i].gain) << cases[i].volume;
}

TEST(DirectSound, ControlsRefuseWhatTheBufferWasNotMadeFor)
{
    Device device;
    ASSERT_TRUE(device.Ready());
    // No control flags at all, so volume, pan and frequency must each be refused, and so must the
    // 3D interface.
    IDirectSoundBuffer* plain = device.Buffer(Tone16(441.0, 0.01, 0.5), 0);
    IDirectSoundBuffer* volume = device.Buffer(Tone16(441.0, 0.01, 0.5), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(volume->SetVolume(DSBVOLUME_MIN), DS_OK);
    // One step beyond each end of the range: the limit itself is accepted above, and values
    // outside are refused and not clamped.
    EXPECT_EQ(volume->SetVolume(DSBVOLUME_MIN - 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(volume->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(volume->SetPan(DSBPAN_RIGHT + 1), DSERR_INVALIDPARAM);
    void* p = nullptr;
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSound3DBuffer, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

TEST(DirectSound, PanMovesTheSoundBetweenTheChannels)
{
    struct Case {
        LONG pan;
        int louder; // -1 left, 0 alike, 1 right
    } cases[] = {{DSBPAN_LEFT, -1}, {-2000, -1}, {DSBPAN_CENTER, 0}, {2000, 1}, {DSBPAN_RIGHT, 1}};
    Device device;
    ASSERT_TRUE(device.Ready());
    for (const Case& c : cases) {
        IDirectSoundBuffer* b = device.Buffer(Tone16(441.0, 0.05, 0.5), DSBCAPS_CTRLPAN);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        ASSERT_TRUE(PlayToEnd(b));
    }
    device.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    // A full pan leaves one channel silent, so a search in either channel alone would miss a case.
    // The sum of both magnitudes shows all five.
    std::vector<float> both(capture.left.size());
    for (size_t i = 0; i < both.size(); ++i)
        both[i] = std::fabs(capture.left[i]) + std::fabs(capture.right[i]);
    std::vector<Burst> bursts = FindBursts(both);
    ASSERT_EQ(bursts.size(), std::size(cases));
    for (size_t i = 0; i < bursts.size(); ++i) {
        // The burst found in the sum gives the frame range, and each channel is then measured
        // within it. A factor of 1.5 is enough to call one side louder.
        float l = Peak(capture.left, bursts[i].begin, bursts[i].end);
        float r = Peak(capture.right, bursts[i].begin, bursts[i].end);
        if (cases[i].louder == 0)
            EXPECT_NEAR(l, r, 0.01f) << cases[i].pan;
        else if (cases[i].louder < 0)
            EXPECT_GT(l, 1.5f * r) << cases[i].pan;
        else
            EXPECT_GT(r, 1.5f * l) << cases[i].pan;
    }
    // The far side of a full pan is silent (-100 dB).
    EXPECT_LT(Peak(capture.right, bursts[0].begin, bursts[0].end), 0.001f);
    // Bursts 0 and 4 are the full left and full right pans, so these two checks depend on the
    // order of the table.
    EXPECT_LT(Peak(capture.left, bursts[4].begin, bursts[4].end), 0.001f);
}

TEST(DirectSound, LoopingPlaysUntilStopped)
{
    Device device;
    ASSERT_TRUE(device.Ready());
    IDirectSoundBuffer* b = device.Buffer(Tone16(441.0, 0.03, 0.5), DSBCAPS_CTRLVOLUME);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // 150 ms is five rounds of the 30 ms buffer; the length check below asks for more than four,
    // 5292 frames, to allow for a late start.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DWORD status = 0;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(b->Stop(), DS_OK);
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    // Silence follows the stop; the device is closed after a while of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    device.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left);
    // A gap between rounds would split the sound, so a single burst also shows that the loop joins
    // without a break.
    ASSERT_EQ(bursts.size(), 1u);
    // Four or more rounds of the 30 ms buffer, joined without a gap.
    EXPECT_GT(bursts[0].Length(), (size_t)(0.12 * kRate));
    // At least 882 frames, 20 ms, must follow the burst. Otherwise the sound might have ended with
    // the capture and not with Stop.
    EXPECT_LT(bursts[0].end + kRate / 50, capture.left.size());
}

TEST(DirectSound, PlayStartsAtTheCurrentPosition)
{
    Device device;
    ASSERT_TRUE(device.Ready());
    IDirectSoundBuffer* b = device.Buffer(Tone16(441.0, 0.1, 0.5), DSBCAPS_CTRLVOLUME);
    ASSERT_NE(b, nullptr);
    // Three quarters in: 25 ms of the 100 ms are left to play.
    ASSERT_EQ(b->SetCurrentPosition(3 * 4410 / 4 * 2), DS_OK);
    // Positions are in bytes. Above, 13230 / 4 gives frame 3307 and byte 6614, which leaves 1103
    // frames. Here 8820 is the buffer's own size, one past the last valid byte, and the refusal
    // must leave the earlier position in force.
    EXPECT_EQ(b->SetCurrentPosition(4410 * 2), DSERR_INVALIDPARAM);
    ASSERT_TRUE(PlayToEnd(b));
    device.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_NEAR((double)bursts[0].Length(), 4410.0 / 4, 60.0);
}

TEST(DirectSound, LockGivesTheTwoPartsOfAWrappedRange)
{
    // Offsets and lengths are in bytes of a 100-byte buffer. At offset 80 with 50 bytes, 20 fit
    // before the end and the other 30 start again at the beginning. An offset equal to the size
    // and a length above it are both refused.
    struct Case {
        DWORD offset, bytes, flags;
        DWORD first, second; // expected lengths
        size_t firstAt;      // expected offset of the first range
        HRESULT result;
    } cases[] = {
        {0, 100, 0, 100, 0, 0, DS_OK},
        {60, 40, 0, 40, 0, 60, DS_OK},
        {80, 50, 0, 20, 30, 80, DS_OK},
        {30, 0, DSBLOCK_ENTIREBUFFER, 100, 0, 0, DS_OK},
        {100, 10, 0, 0, 0, 0, DSERR_INVALIDPARAM},
        {0, 101, 0, 0, 0, 0, DSERR_INVALIDPARAM},
    };
    Device device;
    ASSERT_TRUE(device.Ready());
    IDirectSoundBuffer* b = device.Buffer(std::vector<int16_t>(50), 0);
    ASSERT_NE(b, nullptr);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    // Kept past the Unlock to compare addresses with, not to write through. The later locks must
    // hand out the same memory.
    unsigned char* base = static_cast<unsigned char*>(p1);
    b->Unlock(p1, n1, p2, n2);
    for (const Case& c : cases) {
        // Cleared for each case, so results left from the case before cannot pass for new ones.
        p1 = p2 = nullptr;
        n1 = n2 = 0;
        HRESULT hr = b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags);
        EXPECT_EQ(hr, c.result) << c.offset << "+" << c.bytes;
        // A refused lock holds nothing, so there is no range to check or unlock.
        if (FAILED(hr))
            continue;
        EXPECT_EQ(static_cast<unsigned char*>(p1), base + c.firstAt);
        EXPECT_EQ(n1, c.first);
        EXPECT_EQ(n2, c.second);
        // The second part, when there is one, begins at the start of the buffer; without a wrap
        // the pointer must be null.
        EXPECT_EQ(p2, c.second ? static_cast<void*>(base) : nullptr);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
}

TEST(DirectSound, CreationRefusesBadDescriptions)
{
    Device device;
    ASSERT_TRUE(device.Ready());
    WAVEFORMATEX mono = Mono16();
    WAVEFORMATEX stereo = Mono16();
    stereo.nChannels = 2;
    stereo.nBlockAlign = 4;
    stereo.nAvgBytesPerSec = kRate * 4;
    WAVEFORMATEX deep = Mono16();
    deep.wBitsPerSample = 24;
    deep.nBlockAlign = 3;
    // The first two rows are accepted, with either of two structure sizes. The others are refused,
    // and a wrong sample depth gets its own code, DSERR_BADFORMAT.
    struct Case {
        const char* what;
        DWORD size, flags, bytes;
        WAVEFORMATEX* format;
        HRESULT result;
    } cases[] = {
        {"mono 3D", DSBUFFERDESC_PLATFORM_SIZE, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 400, &mono, DS_OK},
        {"our own size", sizeof(DSBUFFERDESC), 0, 400, &mono, DS_OK},
        {"stereo 3D", DSBUFFERDESC_PLATFORM_SIZE, DSBCAPS_CTRL3D, 400, &stereo, DSERR_INVALIDPARAM},
        {"3D with pan", DSBUFFERDESC_PLATFORM_SIZE, DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, 400, &mono, DSERR_INVALIDPARAM},
        {"wrong size", 20, 0, 400, &mono, DSERR_INVALIDPARAM},
        {"no bytes", DSBUFFERDESC_PLATFORM_SIZE, 0, 0, &mono, DSERR_INVALIDPARAM},
        {"no format", DSBUFFERDESC_PLATFORM_SIZE, 0, 400, nullptr, DSERR_INVALIDPARAM},
        {"24 bits", DSBUFFERDESC_PLATFORM_SIZE, 0, 400, &deep, DSERR_BADFORMAT},
        {"both places", DSBUFFERDESC_PLATFORM_SIZE, DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE, 400, &mono,
         DSERR_INVALIDPARAM},
        {"primary with bytes", DSBUFFERDESC_PLATFORM_SIZE, DSBCAPS_PRIMARYBUFFER, 400, nullptr, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        DSBUFFERDESC desc{};
        desc.dwSize = c.size;
        desc.dwFlags = c.flags;
        desc.dwBufferBytes = c.bytes;
        desc.lpwfxFormat = c.format;
        // A non-null dummy, so the refused cases prove that the call cleared the pointer.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(device.ds->CreateSoundBuffer(&desc, &b, nullptr), c.result) << c.what;
        if (SUCCEEDED(c.result)) {
            ASSERT_NE(b, nullptr);
            // Created directly and not through Device::Buffer, so no list owns it and the
            // reference is given back here.
            b->Release();
        } else {
            EXPECT_EQ(b, nullptr) << c.what;
        }
    }
}

TEST(DirectSound, BufferInterfacesShareOneObject)
{
    Device device;
    ASSERT_TRUE(device.Ready());
    DSCAPS caps{};
    // The size field must match exactly: 96 is accepted, and 95 below is refused although the
    // structure has been filled once already.
    caps.dwSize = 96;
    ASSERT_EQ(device.ds->GetCaps(&caps), DS_OK);
    EXPECT_GT(caps.dwMaxHw3DStaticBuffers, 0u);
    caps.dwSize = 95;
    EXPECT_EQ(device.ds->GetCaps(&caps), DSERR_INVALIDPARAM);

    WAVEFORMATEX format = Mono16();
    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC_PLATFORM_SIZE;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_STATIC | DSBCAPS_CTRL3D;
    desc.dwBufferBytes = 441 * 2;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* first = nullptr;
    ASSERT_EQ(device.ds->CreateSoundBuffer(&desc, &first, nullptr), DS_OK);
    IDirectSoundBuffer8* buffer = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer)), S_OK);
    // The first interface goes at once; the buffer lives on through the second.
    EXPECT_EQ(first->Release(), 1u);
    // A second interface on the same object, which raises the shared count to 2. The releases at
    // the end must therefore return 1 and then 0.
    IDirectSound3DBuffer* placed = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&placed)), S_OK);
    DS3DBUFFER params{};
    params.dwSize = 64;
    ASSERT_EQ(placed->GetAllParameters(&params), DS_OK);
    EXPECT_EQ(params.flMinDistance, DS3D_DEFAULTMINDISTANCE);
    EXPECT_EQ(params.flMaxDistance, DS3D_DEFAULTMAXDISTANCE);
    EXPECT_EQ(params.dwInsideConeAngle, 360u);
    // The other fields still hold the defaults just read, so the negative distance is the sole
    // reason for the refusal.
    params.flMinDistance = -1.0f;
    EXPECT_EQ(placed->SetAllParameters(&params, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-300), DS_OK);
    EXPECT_EQ(placed->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
}

// Direct3D's axes: x right, y up, z forward. Facing +x, forward-left is +z.
TEST(DirectSound, PlacedSoundsComeFromTheirSide)
{
    // The right-hand side is up cross front in these left-handed axes. Facing -z with up +y, that
    // is (0,1,0) x (0,0,-1) = (-1,0,0), so a source at +x is heard on the left.
    struct Case {
        const char* what;
        D3DVECTOR front;
        D3DVECTOR source;
        bool commit;
        int louder; // -1 left, 0 alike, 1 right
    } cases[] = {
        {"facing +z, source at +x", {0, 0, 1}, {5, 0, 0}, true, 1},
        {"facing +z, source at -x", {0, 0, 1}, {-5, 0, 0}, true, -1},
        {"facing -z, source at +x", {0, 0, -1}, {5, 0, 0}, true, -1},
        {"facing +x, source at +z", {1, 0, 0}, {0, 0, 5}, true, -1},
        {"facing +x, source at -z", {1, 0, 0}, {0, 0, -5}, true, 1},
        {"facing +z, source ahead", {0, 0, 1}, {0, 0, 5}, true, 0},
        // Deferred and never committed: the listener still faces +z, the source is ahead.
        {"uncommitted turn to +x", {1, 0, 0}, {0, 0, 5}, false, 0},
    };
    for (const Case& c : cases) {
        // A new device for each case gives a listener with its starting orientation. The
        // uncommitted case depends on that, and a shared listener would carry over an earlier
        // turn.
        Device device;
        ASSERT_TRUE(device.Ready());
        IDirectSoundBuffer* b = device.Buffer(Tone16(441.0, 0.06, 0.5), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
        ASSERT_NE(b, nullptr);
        IDirectSound3DBuffer* placed = nullptr;
        ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&placed)), S_OK);
        DS3DBUFFER params{};
        params.dwSize = sizeof(DS3DBUFFER);
        // Read first and then changed in two fields, so the rest of the structure goes back with
        // valid values.
        ASSERT_EQ(placed->GetAllParameters(&params), DS_OK);
        params.vPosition = c.source;
        params.flMinDistance = 10.0f; // inside it, no distance loss
        ASSERT_EQ(placed->SetAllParameters(&params, DS3D_IMMEDIATE), DS_OK);
        // Just the interface is given back; the buffer still holds the object, and the position
        // set through it stays.
        placed->Release();
        ASSERT_EQ(device.listener->SetPosition(0, 0, 0, DS3D_DEFERRED), DS_OK);
        ASSERT_EQ(device.listener->SetOrientation(c.front.x, c.front.y, c.front.z, 0, 1, 0, DS3D_DEFERRED), DS_OK);
        if (c.commit) {
            // Applies the position and orientation together. Without it both remain pending and
            // the sound is heard from the old pose.
            ASSERT_EQ(device.listener->CommitDeferredSettings(), DS_OK);
        }
        ASSERT_TRUE(PlayToEnd(b));
        device.Close();

        Capture capture;
        ASSERT_TRUE(ReadCapture(capture));
        float l = Peak(capture.left, 0, capture.left.size());
        float r = Peak(capture.right, 0, capture.right.size());
        // Guards the comparisons below: two silent channels would pass as alike.
        ASSERT_GT(l + r, 0.1f) << c.what;
        if (c.louder == 0)
            EXPECT_NEAR(l, r, 0.02f) << c.what;
        else if (c.louder < 0)
            EXPECT_GT(l, 1.5f * r) << c.what;
        else
            EXPECT_GT(r, 1.5f * l) << c.what;
    }
}

TEST(DirectSound, DistanceFollowsTheRolloffLaw)
{
    // Gain min / (min + rolloff * (clamp(d, min, max) - min)), by hand for min 1.
    struct Case {
        // At distance 4 with rolloff 2 the gain is 1 / (1 + 2 * 3) = 1/7. A maximum of 2 holds the
        // distance there and gives 1 / (1 + 1) = 0.5, and a distance of 0.5 is raised to 1, so the
        // gain does not pass 1.
        float distance, maxDistance, rolloff;
        double gain;
    } cases[] = {
        {1.0f, 1e9f, 1.0f, 1.0},   {0.5f, 1e9f, 1.0f, 1.0},       {4.0f, 1e9f, 1.0f, 0.25},
        {4.0f, 1e9f, 2.0f, 1 / 7.0}, {4.0f, 2.0f, 1.0f, 0.5},     {4.0f, 1e9f, 0.0f, 1.0},
    };
    Device device;
    ASSERT_TRUE(device.Ready());
    for (const Case& c : cases) {
        IDirectSoundBuffer* b = device.Buffer(Tone16(441.0, 0.05, 0.5), DSBCAPS_CTRL3D);
        ASSERT_NE(b, nullptr);
        IDirectSound3DBuffer* placed = nullptr;
        ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&placed)), S_OK);
        // Straight ahead, so direction favours neither side. The minimum distance is not set and
        // stays at its default, which the table takes to be 1.
        EXPECT_EQ(placed->SetPosition(0, 0, c.distance, DS3D_IMMEDIATE), DS_OK);
        EXPECT_EQ(placed->SetMaxDistance(c.maxDistance, DS3D_IMMEDIATE), DS_OK);
        placed->Release();
        // The rolloff belongs to the listener, which all cases share, so each case sets it anew.
        // The sound before has ended by then and is not affected.
        ASSERT_EQ(device.listener->SetRolloffFactor(c.rolloff, DS3D_IMMEDIATE), DS_OK);
        ASSERT_TRUE(PlayToEnd(b));
    }
    device.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left, 0.005f);
    ASSERT_EQ(bursts.size(), std::size(cases));
    for (size_t i = 0; i < bursts.size(); ++i)
        EXPECT_NEAR(bursts[i].peak / bursts[0].peak, cases[i].gain, 0.02 * cases[i].gain) << i;
}

TEST(DirectSound, WithoutADeviceCreationFailsCleanly)
{
    // The wave output cannot open its file when a folder stands in its place.
    const std::string& wave = CapturePath();
    // Whatever an earlier test left at this path would make mkdir fail.
    std::filesystem::remove(wave);
    ASSERT_EQ(mkdir(wave.c_str(), 0755), 0);
    IDirectSound8* ds = reinterpret_cast<IDirectSound8*>(1);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    // Removed before the next check, so that the unknown device identifier is the cause of that
    // failure and not the blocked path. Later tests also need the path for their capture.
    rmdir(wave.c_str());

    GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    ds = nullptr;
    EXPECT_EQ(DirectSoundCreate8(&other, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
}

TEST(DirectSound, FrequencyChangesPitchAndLength)
{
    // 100 ms of 441 Hz at 44100 Hz: at another rate it lasts 0.1 * 44100 / rate seconds and
    // keeps its 88 sign changes.
    struct Case {
        // The capture keeps its own rate: at 88200 the 4410 samples are used up in 0.05 s, which
        // is 2205 captured frames, and at 22050 they last 8820.
        DWORD frequency;
        double frames;
    } cases[] = {{DSBFREQUENCY_ORIGINAL, 4410.0}, {88200, 2205.0}, {22050, 8820.0}};
    Device device;
    ASSERT_TRUE(device.Ready());
    for (const Case& c : cases) {
        IDirectSoundBuffer* b = device.Buffer(Tone16(441.0, 0.1, 0.5), DSBCAPS_CTRLFREQUENCY);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->SetFrequency(c.frequency), DS_OK);
        DWORD read = 0;
        EXPECT_EQ(b->GetFrequency(&read), DS_OK);
        // Asking for the original frequency must read back as the buffer's real rate and not as
        // the constant that was set.
        EXPECT_EQ(read, c.frequency == DSBFREQUENCY_ORIGINAL ? (DWORD)kRate : c.frequency);
        ASSERT_TRUE(PlayToEnd(b));
    }
    device.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left);
    ASSERT_EQ(bursts.size(), std::size(cases));
    for (size_t i = 0; i < bursts.size(); ++i) {
        EXPECT_NEAR((double)bursts[i].Length(), cases[i].frames, 80.0) << cases[i].frequency;
        EXPECT_NEAR(ZeroCrossings(capture.left, bursts[i].begin, bursts[i].end), 88, 3) << cases[i].frequency;
    }
}

TEST(DirectSound, DuplicatesShareTheSamples)
{
    Device device;
    ASSERT_TRUE(device.Ready());
    IDirectSoundBuffer* original = device.Buffer(Tone16(441.0, 0.05, 0.5), DSBCAPS_CTRLVOLUME);
    ASSERT_NE(original, nullptr);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(device.ds->DuplicateSoundBuffer(original, &copy), DS_OK);
    ASSERT_NE(copy, nullptr);
    // Handed to the device's list, so Close releases the copy along with the original.
    device.buffers.push_back(copy);
    ASSERT_TRUE(PlayToEnd(copy));
    // Silence written through the original is what the copy plays next.
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(original->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    // The entire buffer is locked in one piece, so clearing the first part silences all of it.
    std::memset(p1, 0, n1);
    ASSERT_EQ(original->Unlock(p1, n1, p2, n2), DS_OK);
    ASSERT_TRUE(PlayToEnd(copy));
    device.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left);
    // The copy was played twice, but one burst is expected: the tone from before the write. A copy
    // with samples of its own would sound again and give two.
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_NEAR((double)bursts[0].Length(), 0.05 * kRate, 60.0);
}
