// The game's sound effects, synthesised: mono 16-bit PCM at 22050 Hz in WAV files
// with the canonical 44-byte header that the sound system reads at fixed offsets.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/assetFiles.h"
#include "tools/assetgen/assetNoise.h"

namespace AssetGen {

namespace {

const int kRate = 22050;
const float kPi = 3.14159265358979f;

using Track = std::vector<float>;

// Rounds to the nearest sample, so 0.004 seconds, or 88.2 samples, becomes 88.
int Samples(float seconds)
{
    return static_cast<int>(std::lround(seconds * kRate));
}

// Low byte first, the order WAV files use on any host machine.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 255));
    out.push_back(static_cast<uint8_t>((v >> 8) & 255));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Copies exactly four characters without the terminator, so the tag must have at least four.
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

std::vector<uint8_t> EncodeWav(const Track& track)
{
    uint32_t dataBytes = static_cast<uint32_t>(track.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out the tag and the size field themselves: 44 header bytes less 8 gives
    // 36.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    // Size of the format fields that follow, up to the data tag: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    // Bytes per second, then bytes per sample frame; both follow from one channel of two bytes and
    // must change with the format.
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float s : track) {
        // Clamping comes before the conversion, as a louder sample would otherwise wrap to the
        // opposite sign. Full scale maps to 32767 and -32767.
        long v = std::lround(std::max(-1.0f, std::min(1.0f, s)) * 32767.0f);
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return out;
}

// Scales the track so that its loudest sample is `peak`.
void Normalize(Track& t, float peak)
{
    float m = 0;
    for (float s : t)
        m = std::max(m, std::fabs(s));
    // A silent or empty track has no peak to divide by and is left as it is.
    if (m > 0)
        for (float& s : t)
            s *= peak / m;
}

// Short fades at both ends against clicks.
void Declick(Track& t, float seconds = 0.004f)
{
    // At most half the track, so the two fades never overlap on a very short sound. With fewer
    // than two samples n is 0 and the loop, with its division, is skipped.
    int n = std::min<int>(Samples(seconds), static_cast<int>(t.size()) / 2);
    for (int i = 0; i < n; ++i) {
        float k = static_cast<float>(i) / n;
        t[i] *= k;
        t[t.size() - 1 - i] *= k;
    }
}

// Adds one track to another from `at` seconds on, lengthening the target with silence when needed
// and never shortening it. `at` must not be negative, because the start becomes an unsigned index.
// Sums may pass 1 here; Emit scales the finished track.
void MixInto(Track& into, const Track& from, float at, float gain = 1.0f)
{
    size_t start = static_cast<size_t>(Samples(at));
    if (into.size() < start + from.size())
        into.resize(start + from.size(), 0.0f);
    for (size_t i = 0; i < from.size(); ++i)
        into[start + i] += from[i] * gain;
}

// Attack-decay envelope with an exponential tail.
float Envelope(float t, float attack, float decay)
{
    // The ramp reaches 1 just where the exponential starts at 1, so the two parts join without a
    // step. After a further `decay` seconds the level is about 0.37.
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

enum class Wave { Sine, Triangle, Square, Saw };

float Oscillator(Wave wave, float phase)
{
    // Phase counts cycles, not radians; only its fraction matters, so callers may let it grow.
    float p = phase - std::floor(phase);
    switch (wave) {
    case Wave::Sine: return std::sin(2.0f * kPi * p);
    case Wave::Triangle: return 4.0f * std::fabs(p - 0.5f) - 1.0f;
    case Wave::Square: return p < 0.5f ? 0.7f : -0.7f;
    case Wave::Saw: return 2.0f * p - 1.0f;
    }
    return 0.0f;
}

// A tone whose frequency and loudness follow functions of time.
Track Tone(float seconds, Wave wave, const std::function<float(float)>& frequency,
           const std::function<float(float)>& amplitude)
{
    Track t(Samples(seconds));
    // Phase is summed step by step instead of computed as frequency times time, which would make
    // the wave jump whenever the frequency changes. Double precision keeps the many small
    // additions accurate.
    double phase = 0.0;
    for (size_t i = 0; i < t.size(); ++i) {
        float time = static_cast<float>(i) / kRate;
        t[i] = Oscillator(wave, static_cast<float>(phase)) * amplitude(time);
        phase += frequency(time) / kRate;
    }
    return t;
}

// A bell-like note: a sine with a few inharmonic partials decaying at their own rates.
Track Bell(float seconds, float frequency, float decay, float brightness = 1.0f)
{
    const float ratios[] = {1.0f, 2.0f, 2.76f, 5.4f};
    const float gains[] = {1.0f, 0.5f, 0.3f, 0.15f};
    Track t(Samples(seconds), 0.0f);
    for (int k = 0; k < 4; ++k) {
        float f = frequency * ratios[k];
        // Brightness scales the upper partials only, leaving the fundamental at full strength.
        float g = gains[k] * (k == 0 ? 1.0f : brightness);
        // Higher partials die sooner: the last one, k = 3, has its decay divided by 3.4.
        float d = decay / (1.0f + k * 0.8f);
        for (size_t i = 0; i < t.size(); ++i) {
            float time = static_cast<float>(i) / kRate;
            t[i] += std::sin(2.0f * kPi * f * time) * g * Envelope(time, 0.003f, d);
        }
    }
    return t;
}

// A plucked, slightly hollow lead note for the jingles.
Track Note(float seconds, float frequency, float decay)
{
    Track t = Tone(seconds, Wave::Triangle, [=](float) { return frequency; },
                   [=](float time) { return Envelope(time, 0.01f, decay); });
    // A quiet square wave an octave up, fading twice as fast, so it colours mainly the start of
    // the note.
    Track s = Tone(seconds, Wave::Square, [=](float) { return frequency * 2.0f; },
                   [=](float time) { return 0.15f * Envelope(time, 0.01f, decay * 0.5f); });
    MixInto(t, s, 0.0f);
    return t;
}

// Note numbers to hertz, twelve to the octave: 69 gives 440 and 81 gives 880. Fractions are
// allowed.
float Midi(float note)
{
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// White noise through a state-variable filter whose centre may move over time.
Track FilteredNoise(float seconds, uint64_t seed, const std::function<float(float)>& centre, float q,
                    const std::function<float(float)>& amplitude, bool lowpass = false)
{
    // A generator of its own makes the noise depend on the seed alone, not on which sounds were
    // built earlier.
    Random random(seed);
    Track t(Samples(seconds));
    float low = 0, band = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        float time = static_cast<float>(i) / kRate;
        // The cap, 4410 Hz at this rate, holds the coefficient to about 1.18, since this kind of
        // filter becomes unstable when it grows too large.
        float f = 2.0f * std::sin(kPi * std::min(centre(time), kRate * 0.2f) / kRate);
        float input = random.Range(-1.0f, 1.0f);
        // The order matters: low uses the band value of the previous sample, then high and band
        // use the new low. Here q is the damping, so a larger q gives a weaker, broader resonance.
        low += f * band;
        float high = input - low - q * band;
        band += f * high;
        t[i] = (lowpass ? low : band) * amplitude(time);
    }
    return t;
}

// A bubble: a sine whose pitch rises quickly as it pops, as a real bubble rings.
Track Bubble(float frequency, float seconds, float rise)
{
    // The pitch climbs in a straight line and ends at frequency times (1 + rise): 600 Hz with a
    // rise of 1 ends at 1200.
    return Tone(seconds, Wave::Sine, [=](float time) { return frequency * (1.0f + rise * time / seconds); },
                [=](float time) { return Envelope(time, 0.004f, seconds * 0.35f); });
}

Track Crunch(uint64_t seed)
{
    Track t(Samples(0.42f), 0.0f);
    // A low thump for the jaws closing.
    MixInto(t, Tone(0.18f, Wave::Sine, [](float time) { return 140.0f - 300.0f * time; },
                    [](float time) { return Envelope(time, 0.002f, 0.05f); }),
            0.0f, 0.9f);
    Random random(seed);
    // Crackles: short noise bursts of falling strength.
    for (int k = 0; k < 7; ++k) {
        // The random shift is smaller than the 0.045 second spacing, so the bursts keep their
        // order. The last one ends by 0.345 seconds, inside the track made above.
        float at = 0.01f + k * 0.045f + random.Range(0.0f, 0.015f);
        float centre = random.Range(1500.0f, 3500.0f);
        float gain = 0.9f * std::exp(-k * 0.35f);
        // Adding k gives each burst different noise; the same seed would repeat one crackle seven
        // times.
        MixInto(t, FilteredNoise(0.05f, seed + k, [=](float) { return centre; }, 0.6f,
                                 [](float time) { return Envelope(time, 0.001f, 0.012f); }),
                at, gain);
    }
    return t;
}

Track Gulp()
{
    // Falls from 520 to about 182 Hz; the second tone then rises from 180 Hz while the first is
    // dying away.
    Track t = Tone(0.26f, Wave::Sine, [](float time) { return 520.0f - 1300.0f * time; },
                   [](float time) { return Envelope(time, 0.005f, 0.07f); });
    MixInto(t, Tone(0.12f, Wave::Sine, [](float time) { return 180.0f + 400.0f * time; },
                    [](float time) { return Envelope(time, 0.003f, 0.04f); }),
            0.11f, 0.7f);
    return t;
}

// The ocean: surf-like low noise that swells twice per loop; the ends are crossfaded
// so that the looped sound has no seam.
Track Ocean()
{
    const float seconds = 8.0f;
    const float overlap = 1.0f;
    // One second more than the loop needs; the surplus is blended into the beginning below.
    Track longer = FilteredNoise(seconds + overlap, 11, [](float time) { return 260.0f + 90.0f * std::sin(time * 0.9f); },
                                 0.7f, [](float) { return 1.0f; }, true);
    Track hiss = FilteredNoise(seconds + overlap, 12, [](float) { return 1800.0f; }, 1.2f, [](float) { return 0.12f; });
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] += hiss[i];
    int n = Samples(seconds);
    int fade = Samples(overlap);
    Track t(n);
    for (int i = 0; i < n; ++i) {
        float v = longer[i];
        if (i < fade) {
            float k = static_cast<float>(i) / fade;
            // The first output sample is longer[n], the direct successor of longer[n - 1] which
            // ends the loop, so the restart is continuous. Over one second it gives way to the
            // track's own beginning. The square roots keep the summed power steady, because the
            // two stretches of noise are unrelated; plain linear weights would dip in the middle.
            v = longer[i] * std::sqrt(k) + longer[i + n] * std::sqrt(1.0f - k);
        }
        float time = static_cast<float>(i) / n;
        // Moves between 0.2 and 1.0 in whole cycles, so the loudness also matches where the loop
        // restarts.
        float swell = 0.6f + 0.4f * std::sin(2.0f * kPi * 2.0f * time);
        t[i] = v * swell;
    }
    Normalize(t, 0.5f);
    return t;
}

Track WaveSound()
{
    const float seconds = 3.2f;
    // Half a sine over the whole length drives both filter and loudness: the centre goes from 400
    // to 1800 Hz and back, and the sound is brightest when loudest.
    Track t = FilteredNoise(seconds, 21, [=](float time) { return 400.0f + 1400.0f * std::sin(kPi * time / seconds); },
                            0.9f, [=](float time) { return std::pow(std::sin(kPi * time / seconds), 2.0f); });
    // The rumble runs its course in the first 70 percent, about 2.24 seconds. The min holds it
    // near zero afterwards instead of letting the sine go on.
    Track low = FilteredNoise(seconds, 22, [](float) { return 180.0f; }, 0.8f,
                              [=](float time) { return 0.8f * std::pow(std::sin(kPi * std::min(1.0f, time / (seconds * 0.7f))), 3.0f); }, true);
    MixInto(t, low, 0.0f);
    return t;
}

// Plays pairs of note number and length in beats. Each note rings on for three decay times past
// its beats, while `at` moves by the beats alone, so notes overlap and the track outlasts the
// tune.
Track Melody(const std::vector<std::pair<float, float>>& notes, float beat, float decay)
{
    Track t;
    float at = 0;
    for (const auto& n : notes) {
        // A note number of 0 is a rest: it makes no sound but still takes up its beats.
        if (n.first > 0)
            MixInto(t, Note(n.second * beat + decay * 3.0f, Midi(n.first), decay), at);
        at += n.second * beat;
    }
    return t;
}

Track StartJingle()
{
    // Tune and bass both add up to nine beats, 0.99 seconds, so they stay together; change their
    // lengths as a pair.
    Track t = Melody({{60, 1}, {64, 1}, {67, 1}, {72, 2}, {67, 1}, {72, 3}}, 0.11f, 0.25f);
    Track bass = Melody({{48, 3}, {55, 3}, {48, 3}}, 0.11f, 0.4f);
    MixInto(t, bass, 0.0f, 0.6f);
    MixInto(t, Bell(1.2f, Midi(84), 0.5f, 0.6f), 0.55f, 0.5f);
    return t;
}

Track GameOverJingle()
{
    Track t;
    // Three falling "wah" notes and a long low one with vibrato.
    const float notes[] = {67, 66, 65};
    for (int k = 0; k < 3; ++k) {
        float f = Midi(notes[k] - 12);
        // Each note lasts 0.45 seconds but the next starts after 0.42, leaving no gap between
        // them.
        MixInto(t, Tone(0.45f, Wave::Saw, [=](float) { return f; },
                        [](float time) { return Envelope(time, 0.03f, 0.25f) * 0.5f; }),
                k * 0.42f);
    }
    float f = Midi(52);
    // Vibrato of two percent either way, six times a second. It starts at 1.26 seconds, the next
    // 0.42 step after the three short notes.
    MixInto(t, Tone(1.4f, Wave::Saw, [=](float time) { return f * (1.0f + 0.02f * std::sin(2 * kPi * 6.0f * time)); },
                    [](float time) { return 0.5f * std::min(1.0f, time / 0.05f) * std::exp(-time / 0.7f); }),
            1.26f);
    // Soften the saw's edge with a simple low-pass.
    float state = 0;
    for (float& s : t) {
        // Each output moves a quarter of the way to the input, so a jump from 0 to 1 comes out as
        // 0.25, 0.44 and so on. It runs after mixing, so one state covers all the notes.
        state += (s - state) * 0.25f;
        s = state;
    }
    return t;
}

Track Sweep(float from, float to, float seconds)
{
    // Glides by equal ratios, which the ear hears as an even slide: halfway from 220 to 1320 Hz it
    // is at about 539. Both frequencies must be above zero.
    Track t = Tone(seconds, Wave::Square,
                   [=](float time) { return from * std::pow(to / from, time / seconds); },
                   [=](float time) { return 0.35f * std::sin(kPi * time / seconds); });
    Track s = Tone(seconds, Wave::Sine, [=](float time) { return 2.0f * from * std::pow(to / from, time / seconds); },
                   [=](float time) { return 0.5f * std::sin(kPi * time / seconds); });
    MixInto(t, s, 0.0f);
    float state = 0;
    for (float& v : t) {
        state += (v - state) * 0.3f;
        v = state;
    }
    return t;
}

Track FrenzyOn()
{
    Track t = Sweep(220.0f, 1320.0f, 0.6f);
    const float notes[] = {72, 76, 79, 84, 88};
    // The bells start in the sweep's second half and ring beyond it, so mixing extends the track
    // from 0.6 to about 1.08 seconds.
    for (int k = 0; k < 5; ++k)
        MixInto(t, Bell(0.5f, Midi(notes[k]), 0.18f, 0.5f), 0.3f + k * 0.07f, 0.5f);
    return t;
}

Track FrenzyOff()
{
    return Sweep(1100.0f, 160.0f, 0.7f);
}

Track School()
{
    Track t;
    const float notes[] = {76, 79, 83, 88};
    for (int k = 0; k < 4; ++k)
        MixInto(t, Bell(0.7f, Midi(notes[k]), 0.3f, 0.7f), k * 0.06f);
    // Fixed seed, so the bubbles' pitches are the same on each run.
    Random random(31);
    for (int k = 0; k < 6; ++k)
        MixInto(t, Bubble(random.Range(700, 1200), 0.07f, 1.2f), 0.05f + k * 0.07f, 0.4f);
    return t;
}

Track LevelUp()
{
    Track t = Melody({{67, 1}, {72, 1}, {76, 1}, {79, 1}, {84, 4}}, 0.09f, 0.3f);
    // The opening rest of four beats brings the harmony in at 0.36 seconds, together with the
    // tune's long top note and the high bell.
    Track harmony = Melody({{0, 4}, {76, 2}, {79, 4}}, 0.09f, 0.4f);
    MixInto(t, harmony, 0.0f, 0.5f);
    MixInto(t, Bell(1.2f, Midi(96), 0.4f, 0.5f), 0.36f, 0.35f);
    return t;
}

// Each step raises the chord by three semitones and later steps add bells: two at step 0, three at
// steps 1 and 2, four from step 3.
Track Combo(int step)
{
    float base = 72.0f + step * 3.0f;
    Track t;
    MixInto(t, Bell(0.6f, Midi(base), 0.22f, 0.8f), 0.0f);
    MixInto(t, Bell(0.6f, Midi(base + 7), 0.22f, 0.8f), 0.07f, 0.8f);
    if (step >= 1)
        MixInto(t, Bell(0.6f, Midi(base + 12), 0.25f, 0.8f), 0.14f, 0.7f);
    if (step >= 3)
        MixInto(t, Bell(0.8f, Midi(base + 16), 0.3f, 0.8f), 0.21f, 0.7f);
    return t;
}

Track Prize()
{
    Track t;
    Random random(41);
    // Twelve bells at random semitones within one octave, each softer than the last: the gain
    // falls from 0.6 to 0.27. More than 20 bells would take it to zero and below.
    for (int k = 0; k < 12; ++k)
        MixInto(t, Bell(0.4f, Midi(84 + random.Int(0, 12)), 0.12f, 0.9f), k * 0.05f, 0.6f - k * 0.03f);
    MixInto(t, Sweep(600.0f, 1800.0f, 0.35f), 0.0f, 0.5f);
    return t;
}

Track Away()
{
    Track t = FilteredNoise(0.9f, 51, [](float time) { return 300.0f + 3000.0f * time; }, 0.5f,
                            [](float time) { return std::sin(kPi * time / 0.9f); });
    Random random(52);
    // The latest bubble starts by 0.7 and lasts at most 0.1 seconds, so it ends within the 0.9
    // second rush of noise.
    for (int k = 0; k < 10; ++k)
        MixInto(t, Bubble(random.Range(400, 1100), random.Range(0.05f, 0.1f), 1.5f), random.Range(0.05f, 0.7f), 0.5f);
    return t;
}

Track Click(float frequency, float seconds, uint64_t seed)
{
    Track t = Tone(seconds, Wave::Sine, [=](float time) { return frequency * (1.0f - 2.0f * time); },
                   [=](float time) { return Envelope(time, 0.001f, seconds * 0.25f); });
    // A very short noise burst gives the attack its tick; the sine below it carries the pitch.
    MixInto(t, FilteredNoise(seconds * 0.5f, seed, [](float) { return 4000.0f; }, 1.0f,
                             [=](float time) { return 0.4f * Envelope(time, 0.0005f, seconds * 0.08f); }),
            0.0f);
    return t;
}

// Final step for every sound. The track is taken by value, so scaling and fading touch only this
// copy. Levels set while mixing are relative; `peak` decides the loudness in the file.
void Emit(AssetSink& sink, const std::string& name, Track t, float peak = 0.8f, bool declick = true)
{
    Normalize(t, peak);
    if (declick)
        Declick(t);
    sink.Write(name, EncodeWav(t));
}

} // namespace

void MakeSounds(AssetSink& sink)
{
    Emit(sink, "gameover.sfx", GameOverJingle());
    Emit(sink, "bite1.sfx", Crunch(1));
    Emit(sink, "bite2.sfx", Gulp());
    Emit(sink, "on.sfx", FrenzyOn());
    Emit(sink, "off.sfx", FrenzyOff());
    // The ambience loops: no fades at its ends, or the loop would dip.
    Emit(sink, "ocean.sfx", Ocean(), 0.5f, false);
    Emit(sink, "wave.sfx", WaveSound(), 0.6f);
    Emit(sink, "start.sfx", StartJingle());
    Emit(sink, "school.sfx", School());
    // Each row holds start frequency, length in seconds and rise, in the order Bubble takes them.
    const float bubbles[4][3] = {{600, 0.09f, 1.0f}, {850, 0.07f, 1.3f}, {450, 0.12f, 0.8f}, {1100, 0.06f, 1.6f}};
    for (int k = 0; k < 4; ++k)
        Emit(sink, "bubble" + std::to_string(k + 1) + ".sfx", Bubble(bubbles[k][0], bubbles[k][1], bubbles[k][2]), 0.5f);
    Emit(sink, "away.sfx", Away());
    Emit(sink, "levelup.sfx", LevelUp());
    // Higher combos are also louder, with peaks from 0.6 to 0.75. File names count from 1, steps
    // from 0.
    for (int k = 0; k < 4; ++k)
        Emit(sink, "combo" + std::to_string(k + 1) + ".sfx", Combo(k), 0.6f + 0.05f * k);
    Emit(sink, "prize.sfx", Prize());
    Emit(sink, "guiover.sfx", Click(1800.0f, 0.05f, 61), 0.35f);
    Emit(sink, "guidown.sfx", Click(900.0f, 0.09f, 62), 0.6f);
}

} // namespace AssetGen
