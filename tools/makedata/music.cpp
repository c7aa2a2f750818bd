// music.cpp -- the soundtrack: a 122 BPM electronic piece in A minor whose sections change
// with the show's scenes, synthesised sample by sample and encoded as Ogg Vorbis.
#include "tools/makedata/detmath.h"
#include "tools/makedata/makedata.h"
#include "tools/makedata/oggenc.h"


#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double fs = soundRate;
// 0.4919 s per beat (about 121.98 BPM) puts most scene changes within a few ms of a beat.
constexpr double beatSeconds = 0.4919;
// Length of every bus and of the encoded track. The sections run on to beat 440 (about 216.4 s),
// so anything placed past this point is dropped by Mix::put or by the padChord bound check.
constexpr double songSeconds = 216.0;
constexpr double fadeOutStart = 212.4; // the show ends at 215 s with the picture nearly black
constexpr double fadeOutEnd = 215.6;   // silence from here, so the loop joins silence to silence

// Rounds to the nearest sample: adding 0.5 before the floor sends a time 2.5 samples in to sample
// 3. A time slightly before zero (-0.4 samples) rounds to 0.
int64_t toSample(double seconds) { return static_cast<int64_t>(std::floor(seconds * fs + 0.5)); }
double beatTime(double beat) { return beat * beatSeconds; }
// Equal temperament with note 69 at 440 Hz. The constant is ln 2, so every 12 steps doubles the
// result: note 57 gives 220 Hz. Fractional notes detune, which padChord uses for its ±0.07 spread.
double midiFrequency(double note) { return 440.0 * dm::exp((note - 69.0) * (0.69314718055994530942 / 12.0)); }

// ---- building blocks --------------------------------------------------------------------

struct SineTable {
    // Stores one extra point (v[size], which equals sin 2π) so operator() can read v[i + 1] for i
    // = size - 1 without wrapping the index.
    static constexpr int size = 4096;
    float v[size + 1];
    SineTable()
    {
        for (int i = 0; i <= size; ++i)
            v[i] = static_cast<float>(dm::sin(dm::twoPi * i / size));
    }
    // phase in turns, any value
    double operator()(double phase) const
    {
        // Subtracting the floor wraps any phase, negative ones included, into [0, 1) before
        // scaling. For example, -0.25 turns becomes 0.75 and lands at p = 3072.
        double p = (phase - std::floor(phase)) * size;
        int i = static_cast<int>(p);
        double f = p - i;
        // Linear interpolation between neighbouring table entries.
        return v[i] + (v[i + 1] - v[i]) * f;
    }
};
// Built once at static initialisation. Every instrument reads sines through it, taking phases in
// turns rather than radians.
const SineTable sine;

// Correction for the jump of a naive saw. t is the phase in turns and dt the phase step per
// sample. In the sample after the wrap it returns 2x - x² - 1, rising from -1 to 0; in the sample
// before the wrap it returns x² + 2x + 1, rising from 0 to 1. Everywhere else it is zero.
double polyBlep(double t, double dt)
{
    if (t < dt) {
        double x = t / dt;
        return x + x - x * x - 1.0;
    }
    if (t > 1.0 - dt) {
        double x = (t - 1.0) / dt;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

// Band-limited sawtooth; phase in [0, 1).
struct Saw {
    double phase = 0.0;
    double next(double freq)
    {
        // Phase advance per sample. The single subtraction below keeps the phase in [0, 1) only
        // while freq stays below fs.
        double dt = freq / fs;
        // At phase 0 the naive value -1 minus polyBlep's -1 gives 0, halfway across the jump,
        // which is what softens the discontinuity.
        double out = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0)
            phase -= 1.0;
        return out;
    }
};

// Pulse of the given duty as the difference of two saws.
struct Pulse {
    double phase = 0.0;
    double next(double freq, double duty)
    {
        double dt = freq / fs;
        // The second saw runs duty turns ahead. Subtracting it leaves a step wave: with duty 0.3,
        // (a - b) * 0.5 sits at -0.3 for 70% of the cycle and at 0.7 for the remaining 30%, so its
        // mean is zero.
        double second = phase + duty;
        if (second >= 1.0)
            second -= 1.0;
        double a = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        double b = 2.0 * second - 1.0 - polyBlep(second, dt);
        phase += dt;
        if (phase >= 1.0)
            phase -= 1.0;
        return (a - b) * 0.5;
    }
};

// Zero-delay-feedback state-variable filter (stable at any cutoff).
struct Svf {
    // Integrator states carried between run calls. tune only changes the coefficients, so callers
    // can retune in mid-note without resetting the filter.
    double ic1 = 0.0, ic2 = 0.0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0;
    double low = 0.0, band = 0.0, high = 0.0;
    void tune(double cutoff, double resonance)
    {
        // Keeping the cutoff below 0.45·fs keeps w under 0.45π, away from the pole of the tangent.
        cutoff = dm::clamp(cutoff, 20.0, fs * 0.45);
        double w = dm::pi * cutoff / fs;
        // g = tan(π·fc/fs), the prewarped integrator gain.
        double g = dm::sin(w) / dm::cos(w);
        // Damping falls as resonance rises. With resonance clamped to 0.97, k never drops below
        // 0.06; resonance 0.3 gives k = 1.4.
        k = 2.0 - 2.0 * dm::clamp(resonance, 0.0, 0.97);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // Updates all three outputs on each call. Callers read low, band or high after run.
    void run(double v0)
    {
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low = v2;
        band = v1;
        // The high-pass output is the input minus the damped band and the low-pass outputs.
        high = v0 - k * v1 - v2;
    }
};

struct Noise {
    uint32_t state;
    // The multiply-add scatters nearby seeds. Instruments seed from the onset sample, so hits a
    // sample apart still get unrelated noise, and a render is always repeatable.
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    double next()
    {
        // Linear congruential step, taken modulo 2^32 through unsigned wrap-around.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits (0 to 16777215) are scaled by 2/2^24 and shifted down by 1, giving
        // values in [-1, 1).
        return (state >> 8) * (2.0 / 16777216.0) - 1.0;
    }
};

// Per-sample decay factor for exp(-rate * t).
double decayFactor(double rate) { return dm::exp(-rate / fs); }

struct Mix {
    // The dry buses. runDelay and runReverb later add their returns here.
    std::vector<float> l, r;         // dry
    std::vector<float> delayL, delayR; // send to the ping-pong echo
    std::vector<float> verbL, verbR;   // send to the reverb
    // Starts at 1 (no reduction). kick lowers it in pass 0; padChord and runReverb read it
    // afterwards.
    std::vector<float> duck;           // gain the kick pushes the pads down with
    int64_t n = 0;
    explicit Mix(int64_t samples)
        : l(samples), r(samples), delayL(samples), delayR(samples), verbL(samples), verbR(samples),
          duck(samples, 1.0f), n(samples)
    {
    }
    // Indices outside the buffer are ignored, so notes that start before 0 or run past the end are
    // simply cut. The sends carry scaled copies of the same signal that is added dry.
    void put(int64_t i, double left, double right, double delaySend, double verbSend)
    {
        if (i < 0 || i >= n)
            return;
        l[i] += static_cast<float>(left);
        r[i] += static_cast<float>(right);
        if (delaySend != 0.0) {
            delayL[i] += static_cast<float>(left * delaySend);
            delayR[i] += static_cast<float>(right * delaySend);
        }
        if (verbSend != 0.0) {
            verbL[i] += static_cast<float>(left * verbSend);
            verbR[i] += static_cast<float>(right * verbSend);
        }
    }
};

// ---- instruments ------------------------------------------------------------------------

void kick(Mix& m, double at, double velocity)
{
    int64_t s0 = toSample(at);
    int64_t length = toSample(0.5);
    double phase = 0.0, pitchEnv = 1.0, ampEnv = 1.0;
    // Pitch drops quickly (rate 30) while the level decays slowly (rate 6.5), giving the thump a
    // falling tone from 164 Hz (44 + 120) towards 44 Hz.
    double kp = decayFactor(30.0), ka = decayFactor(6.5);
    Noise noise(static_cast<uint32_t>(s0));
    for (int64_t i = 0; i < length; ++i) {
        double f = 44.0 + 120.0 * pitchEnv;
        phase += f / fs;
        double attack = std::min(1.0, i / (0.0015 * fs));
        double v = sine(phase) * ampEnv * attack;
        // A 180-sample noise click on the attack, fading linearly to zero.
        if (i < 180)
            v += noise.next() * (1.0 - i / 180.0) * 0.25;
        // tanh saturation at 1.6× drive, then scaled by 0.75 and the velocity.
        v = dm::tanh(v * 1.6) * 0.75 * velocity;
        m.put(s0 + i, v, v, 0.0, 0.02);
        pitchEnv *= kp;
        ampEnv *= ka;
    }
    // Side-chain: pads duck under every kick and swell back within a quarter second.
    int64_t duckLength = toSample(0.32);
    // The duck envelope rises to full depth over 6 ms, then recovers as exp(-9t). At velocity 1
    // the gain bottoms out at 0.45, and by 0.32 s it is back to about 0.97. The upper bound is
    // checked here and the lower bound inside.
    for (int64_t i = 0; i < duckLength && s0 + i < m.n; ++i) {
        double t = i / fs;
        double env = t < 0.006 ? t / 0.006 : dm::exp(-(t - 0.006) * 9.0);
        float g = static_cast<float>(1.0 - 0.55 * velocity * env);
        // Taking the minimum keeps the deepest duck where two kicks' envelopes overlap.
        if (s0 + i >= 0)
            m.duck[s0 + i] = std::min(m.duck[s0 + i], g);
    }
}

void snare(Mix& m, double at, double velocity)
{
    int64_t s0 = toSample(at);
    int64_t length = toSample(0.32);
    // XOR-ing the seed with a constant keeps the snare noise different from a kick's noise at the
    // same sample.
    Noise noise(static_cast<uint32_t>(s0) ^ 0x5A5Au);
    Svf band;
    band.tune(2300.0, 0.3);
    double toneEnv = 1.0, noiseEnv = 1.0, kt = decayFactor(24.0), kn = decayFactor(15.0);
    for (int64_t i = 0; i < length; ++i) {
        double t = i / fs;
        // The phases are time multiplied by a frequency, so these two partials sit at 190 and 320
        // Hz with no phase state.
        double tone = (sine(190.0 * t) * 0.55 + sine(320.0 * t) * 0.25) * toneEnv;
        band.run(noise.next());
        // Mostly band-passed noise around 2300 Hz, plus some of the high-pass output for sizzle.
        double hiss = (band.band * 1.4 + band.high * 0.45) * noiseEnv;
        double v = (tone + hiss) * 0.55 * velocity;
        m.put(s0 + i, v * 0.95, v, 0.0, 0.22);
        toneEnv *= kt;
        noiseEnv *= kn;
    }
}

void hat(Mix& m, double at, double velocity, bool open)
{
    int64_t s0 = toSample(at);
    // An open hat lasts 0.35 s with decay rate 9 (about 0.043 at its end). A closed hat lasts 0.07
    // s with rate 60 (about 0.015).
    int64_t length = toSample(open ? 0.35 : 0.07);
    Noise noise(static_cast<uint32_t>(s0) ^ 0xA5A5u);
    Svf hp;
    hp.tune(7800.0, 0.2);
    double env = 1.0, k = decayFactor(open ? 9.0 : 60.0);
    for (int64_t i = 0; i < length; ++i) {
        hp.run(noise.next());
        double v = hp.high * env * 0.42 * velocity;
        m.put(s0 + i, v * 0.8, v * 1.1, 0.0, 0.08);
        env *= k;
    }
}

void crash(Mix& m, double at, double velocity)
{
    int64_t s0 = toSample(at);
    int64_t length = toSample(2.4);
    // The two channels use separate noise seeds and slightly different filter cutoffs, which
    // widens the crash in stereo.
    Noise nl(static_cast<uint32_t>(s0) + 1u), nr(static_cast<uint32_t>(s0) + 2u);
    Svf fl, fr;
    fl.tune(5200.0, 0.35);
    fr.tune(5600.0, 0.35);
    double env = 1.0, k = decayFactor(2.1);
    for (int64_t i = 0; i < length; ++i) {
        fl.run(nl.next());
        fr.run(nr.next());
        double a = std::min(1.0, i / (0.002 * fs)) * env * 0.2 * velocity;
        m.put(s0 + i, (fl.high + fl.band * 0.5) * a, (fr.high + fr.band * 0.5) * a, 0.0, 0.3);
        env *= k;
    }
}

// Filtered noise sweeping up over [from, to), swelling towards its end.
void riser(Mix& m, double from, double to, double velocity)
{
    // If to is not after from, the loop body never runs.
    int64_t s0 = toSample(from), s1 = toSample(to);
    Noise nl(static_cast<uint32_t>(s0) + 7u), nr(static_cast<uint32_t>(s0) + 9u);
    Svf fl, fr;
    for (int64_t i = 0; s0 + i < s1; ++i) {
        double x = static_cast<double>(i) / (s1 - s0);
        if ((i & 15) == 0) {
            // Retuned every 16 samples. The cutoff climbs exponentially from 350 Hz to about 7770
            // Hz (350·e^3.1) across the span.
            double cutoff = 350.0 * dm::exp(x * 3.1);
            fl.tune(cutoff, 0.6);
            fr.tune(cutoff * 1.07, 0.6);
        }
        fl.run(nl.next());
        fr.run(nr.next());
        // Level follows x², so most of the swell arrives near the end.
        double a = x * x * 0.22 * velocity;
        m.put(s0 + i, fl.band * a, fr.band * a, 0.0, 0.4);
    }
}

void bass(Mix& m, double at, double seconds, double note, double velocity, double drive)
{
    int64_t s0 = toSample(at);
    int64_t held = toSample(seconds);
    // 30 ms added after the held time for a linear release.
    int64_t length = held + toSample(0.03);
    // Each event builds its own oscillators and filter, so overlapping notes do not share state.
    double f = midiFrequency(note);
    Saw saw;
    double subPhase = 0.0;
    Svf lp;
    double filterEnv = 1.0, kf = decayFactor(11.0);
    // Dividing by tanh(drive) maps an input of 1 back to 1. With drive 1.6, norm is about 0.922.
    double norm = dm::tanh(drive);
    for (int64_t i = 0; i < length; ++i) {
        if ((i & 7) == 0)
            lp.tune(110.0 + 1700.0 * velocity * filterEnv + 120.0 * drive, 0.45);
        double osc = saw.next(f) * 0.6;
        // Sub oscillator one octave below the saw.
        subPhase += f * 0.5 / fs;
        lp.run(osc);
        double v = lp.low + sine(subPhase) * 0.55;
        v = dm::tanh(v * drive) / norm;
        double attack = std::min(1.0, i / (0.002 * fs));
        // Holds at 1 through the note, then falls linearly to near 0 over the 30 ms tail.
        double release = i < held ? 1.0 : 1.0 - static_cast<double>(i - held) / (length - held);
        v *= attack * release * 0.36 * velocity;
        m.put(s0 + i, v, v, 0.0, 0.0);
        filterEnv *= kf;
    }
}

// Cutoff of the pad filter over absolute time (seconds), set per section.
struct PadShape {
    // Gain multiplier for the chord events of a section.
    double level;
    double cutoffFrom, cutoffTo;
    // Absolute times in seconds. arrangeSection fills these in from the section's beats; the table
    // leaves them at 0.
    double sectionStart, sectionEnd;
};

void padChord(Mix& m, double at, double seconds, const std::vector<int>& notes, const PadShape& shape)
{
    int64_t s0 = toSample(at);
    int64_t held = toSample(seconds);
    double releaseSeconds = 1.1;
    int64_t length = held + toSample(releaseSeconds);
    // Two saws per note, detuned ±0.07 semitone. Seeding the starting phases from
    // fract(0.37·(k+1)) and fract(0.61·(k+1)) stops the voices from starting in phase.
    std::vector<Saw> saws(notes.size() * 2);
    std::vector<double> freqs;
    for (size_t k = 0; k < notes.size(); ++k) {
        freqs.push_back(midiFrequency(notes[k] - 0.07));
        freqs.push_back(midiFrequency(notes[k] + 0.07));
        saws[k * 2].phase = dm::fract(0.37 * (k + 1));
        saws[k * 2 + 1].phase = dm::fract(0.61 * (k + 1));
    }
    Svf fl, fr;
    // Dividing by the square root of the note count keeps five-note chords from being much louder
    // than four-note ones.
    double gain = shape.level * 0.2 / std::sqrt(static_cast<double>(notes.size()));
    for (int64_t i = 0; i < length; ++i) {
        int64_t s = s0 + i;
        // This bound is needed because duck is indexed directly below rather than through put.
        if (s >= m.n)
            break;
        double t = s / fs;
        if ((i & 15) == 0) {
            double x = dm::clamp((t - shape.sectionStart) / (shape.sectionEnd - shape.sectionStart), 0.0, 1.0);
            // Geometric interpolation between the two cutoffs. For the intro, 260 → 900 Hz, the
            // midpoint of the section sits near 484 Hz.
            double cutoff = shape.cutoffFrom * dm::exp(x * dm::log(shape.cutoffTo / shape.cutoffFrom));
            // A slow ±18% wobble at 0.21 turns per second of absolute time.
            cutoff *= 1.0 + 0.18 * sine(t * 0.21);
            fl.tune(cutoff, 0.25);
            fr.tune(cutoff * 1.05, 0.25);
        }
        double left = 0.0, right = 0.0;
        for (size_t v = 0; v < saws.size(); ++v) {
            double o = saws[v].next(freqs[v]);
            // Even voices lean left and odd voices lean right, each leaking 35% to the other side.
            if (v & 1)
                right += o, left += o * 0.35;
            else
                left += o, right += o * 0.35;
        }
        fl.run(left);
        fr.run(right);
        double attack = std::min(1.0, i / (0.45 * fs));
        double release = i < held ? 1.0 : 1.0 - static_cast<double>(i - held) / (length - held);
        double intro = dm::smoothstep(0.0, 5.5, t); // the song (and each loop) fades in from silence
        // Squaring the release makes it fall faster. The pads read duck, so every kick must
        // already be in place.
        double g = gain * attack * release * release * intro * m.duck[s];
        m.put(s, fl.low * g, fr.low * g, 0.0, 0.55);
    }
}

void arpNote(Mix& m, double at, double note, double velocity, double pan)
{
    int64_t s0 = toSample(at);
    int64_t length = toSample(0.28);
    Pulse osc;
    Svf lp;
    double f = midiFrequency(note);
    double env = 1.0, ke = decayFactor(11.0), filterEnv = 1.0, kf = decayFactor(20.0);
    for (int64_t i = 0; i < length; ++i) {
        // Filter opens to 700 + 4200·velocity Hz and closes faster (rate 20) than the amplitude
        // decays (rate 11).
        if ((i & 7) == 0)
            lp.tune(700.0 + 4200.0 * filterEnv * velocity, 0.35);
        lp.run(osc.next(f, 0.3));
        double attack = std::min(1.0, i / (0.002 * fs));
        // Fades the last 10 ms linearly, so the fixed 0.28 s cut does not click.
        double tail = std::min(1.0, static_cast<double>(length - i) / (0.01 * fs));
        double v = lp.low * env * attack * tail * 0.24 * velocity;
        // pan in [-1, 1] shifts level between sides; ±0.35 gives 0.65 on one side and 1.35 on the
        // other.
        m.put(s0 + i, v * (1.0 - pan), v * (1.0 + pan), 0.45, 0.15);
        env *= ke;
        filterEnv *= kf;
    }
}

void leadNote(Mix& m, double at, double seconds, double note, double velocity)
{
    int64_t s0 = toSample(at);
    int64_t held = toSample(seconds);
    int64_t length = held + toSample(0.15);
    Saw a, b;
    Svf lp;
    double f = midiFrequency(note);
    double filterEnv = 1.0, kf = decayFactor(6.0);
    for (int64_t i = 0; i < length; ++i) {
        double t = i / fs;
        // Vibrato fades in between 0.15 and 0.45 s into the note, up to ±0.4% pitch at 5.4 Hz.
        double vibratoDepth = dm::smoothstep(0.15, 0.45, t) * 0.004;
        double pitch = 1.0 + vibratoDepth * sine(5.4 * t);
        if ((i & 7) == 0)
            lp.tune(1300.0 + 2600.0 * filterEnv, 0.3);
        // Two saws detuned by ±0.35% thicken the lead.
        lp.run(a.next(f * pitch * 0.9965) * 0.5 + b.next(f * pitch * 1.0035) * 0.5);
        // 12 ms linear attack.
        double attack = std::min(1.0, t / 0.012);
        double release = i < held ? 1.0 : 1.0 - static_cast<double>(i - held) / (length - held);
        double v = lp.low * attack * release * 0.24 * velocity;
        m.put(s0 + i, v * 1.05, v * 0.95, 0.3, 0.3);
        filterEnv *= kf;
    }
}

// ---- the piece --------------------------------------------------------------------------

struct Chord {
    int root;               // MIDI note of the root, around A3
    // tones[1] must exist: arrangeSection uses it as the third for the top voice.
    std::vector<int> tones; // semitones above the root
    int beats;
};
using Progression = std::vector<Chord>;

// Each progression below lasts 32 beats: four chords of 8 beats.
const Progression introChords = {{57, {0, 3, 7, 10}, 8}, {53, {0, 4, 7, 11}, 8}, {48, {0, 4, 7, 11}, 8}, {55, {0, 4, 7}, 8}};
const Progression mainChords = {{57, {0, 3, 7}, 8}, {53, {0, 4, 7}, 8}, {48, {0, 4, 7}, 8}, {55, {0, 4, 7}, 8}};
const Progression meshChords = {{50, {0, 3, 7}, 8}, {57, {0, 3, 7}, 8}, {53, {0, 4, 7}, 8}, {52, {0, 4, 7}, 8}};
const Progression breakChords = {{53, {0, 4, 7, 11}, 8}, {55, {0, 4, 7}, 8}, {52, {0, 3, 7, 10}, 8}, {57, {0, 3, 7, 10}, 8}};

struct LeadNote {
    // A phrase spans 128 sixteenths. The last notes of all four phrases end exactly at step 128.
    int step, length, note; // in sixteenths from the start of a 32-beat phrase
};
using Phrase = std::vector<LeadNote>;

const Phrase phraseA = {{0, 6, 76},   {6, 2, 74},    {8, 4, 72},   {12, 4, 74},  {16, 8, 76},  {24, 4, 79},
                        {28, 4, 76},  {32, 6, 77},   {38, 2, 76},  {40, 8, 72},  {48, 8, 69},  {56, 4, 72},
                        {60, 4, 74},  {64, 6, 76},   {70, 2, 74},  {72, 4, 72},  {76, 4, 67},  {80, 8, 72},
                        {88, 4, 76},  {92, 4, 79},   {96, 8, 81},  {104, 4, 79}, {108, 4, 76}, {112, 12, 74},
                        {124, 4, 71}};
const Phrase phraseB = {{0, 2, 69},   {3, 2, 72},   {6, 2, 76},   {8, 2, 74},   {10, 2, 72},  {12, 4, 76},
                        {16, 6, 81},  {22, 2, 79},  {24, 8, 76},  {32, 2, 77},  {35, 2, 76},  {38, 2, 72},
                        {40, 2, 77},  {42, 2, 76},  {44, 4, 72},  {48, 12, 69}, {60, 4, 72},  {64, 2, 79},
                        {67, 2, 76},  {70, 2, 72},  {72, 2, 79},  {74, 2, 76},  {76, 4, 72},  {80, 8, 67},
                        {88, 8, 72},  {96, 4, 74},  {100, 4, 71}, {104, 4, 67}, {108, 4, 71}, {112, 8, 74},
                        {120, 8, 79}};
const Phrase phraseC = {{0, 8, 74},   {8, 4, 77},   {12, 4, 81},  {16, 8, 79},  {24, 8, 77},  {32, 8, 76},
                        {40, 4, 72},  {44, 4, 76},  {48, 16, 81}, {64, 8, 77},  {72, 4, 81},  {76, 4, 84},
                        {80, 8, 81},  {88, 8, 77},  {96, 8, 80},  {104, 4, 76}, {108, 4, 80}, {112, 16, 83}};
const Phrase phraseD = {{0, 12, 72},  {12, 4, 76},  {16, 16, 77}, {32, 12, 74}, {44, 4, 79},  {48, 16, 74},
                        {64, 12, 71}, {76, 4, 74},  {80, 16, 76}, {96, 8, 72},  {104, 8, 71}, {112, 16, 69}};

enum class Drums { none, build, full, broken, outro };
enum class BassLine { none, drive, syncopated, held, glitch };

struct Section {
    double startBeat, endBeat;
    const Progression* chords;
    // Beats into the progression at the section's first beat. For example, 16 starts the intro
    // progression on its third chord.
    int chordOffsetBeats; // where in the progression the section starts
    PadShape pad;         // start/end filled in from the beats
    Drums drums;
    bool openHats;
    BassLine bassLine;
    double arpLevel;
    const Phrase* lead;
    // Lead notes play only in [leadFromBeat, leadToBeat).
    double leadFromBeat, leadToBeat;
    // Semitones added to every lead note.
    int leadTranspose;
    bool crashAtStart;
    double riserBeats; // noise sweep over the last beats
    double rollBeats;  // snare roll over the last beats
};

// Scene starts (s): 0, 7.86, 15.742, 47.225, 62.293, 94.427, 125.937, 157.458, 173.178,
// 190.719; each section starts on the nearest beat.
const Section sections[] = {
    // intro pad under the glowing logo
    {0, 16, &introChords, 0, {1.0, 260, 900, 0, 0}, Drums::none, false, BassLine::none, 0.0, nullptr, 0, 0, 0, false, 4, 0},
    // the zoom: arpeggio and hats come in, kicks on the last bar
    {16, 32, &introChords, 16, {1.0, 900, 2400, 0, 0}, Drums::build, false, BassLine::held, 0.55, nullptr, 0, 0, 0, false, 8, 0},
    // image stream: full beat; the lead enters when the stream starts feeding back
    {32, 96, &mainChords, 0, {0.7, 1800, 2600, 0, 0}, Drums::full, false, BassLine::drive, 0.8, &phraseA, 64, 96, 0, true, 0, 0},
    {96, 127, &mainChords, 0, {0.7, 2200, 3200, 0, 0}, Drums::full, true, BassLine::drive, 0.9, &phraseB, 96, 123, 0, true, 4, 3},
    // mesh orbit: new harmony, syncopated bass, lead on the second pass
    {127, 192, &meshChords, 0, {0.65, 1400, 3000, 0, 0}, Drums::full, false, BassLine::syncopated, 1.0, &phraseC, 159, 188, 0, true, 4, 0},
    // line noise: broken beat; the lead joins with the second layer
    {192, 256, &mainChords, 0, {0.55, 1200, 2000, 0, 0}, Drums::broken, false, BassLine::glitch, 0.7, &phraseB, 212, 252, 0, true, 4, 0},
    // greets: breakdown, no beat
    {256, 320, &breakChords, 0, {1.0, 700, 2600, 0, 0}, Drums::none, false, BassLine::held, 0.35, &phraseD, 264, 312, 0, false, 8, 4},
    // blob backdrop: the beat returns
    {320, 352, &mainChords, 0, {0.7, 1800, 3000, 0, 0}, Drums::full, false, BassLine::drive, 0.9, &phraseA, 336, 352, 0, true, 0, 0},
    // blob mirror: climax
    {352, 388, &mainChords, 0, {0.75, 2600, 3600, 0, 0}, Drums::full, true, BassLine::drive, 1.0, &phraseB, 352, 384, 12, true, 4, 2},
    // credits: outro, the beat thins out and everything fades
    {388, 440, &introChords, 0, {1.0, 2400, 500, 0, 0}, Drums::outro, false, BassLine::held, 0.5, &phraseD, 396, 430, 0, true, 0, 0},
};

// Sums the chord lengths into a cycle, takes the section-relative beat (plus offset) modulo that
// cycle, and walks the chords to find the one covering it. For example, section 2 (start 16,
// offset 16) at beat 20 gives pos 20, which falls in the third chord (16–24), so chordStartBeat =
// 16. The progression must be non-empty.
const Chord& chordAt(const Section& s, double beat, double& chordStartBeat)
{
    const Progression& p = *s.chords;
    int cycle = 0;
    for (const Chord& c : p)
        cycle += c.beats;
    double pos = std::fmod(beat - s.startBeat + s.chordOffsetBeats, static_cast<double>(cycle));
    double acc = 0.0;
    for (const Chord& c : p) {
        if (pos < acc + c.beats) {
            chordStartBeat = beat - (pos - acc);
            return c;
        }
        acc += c.beats;
    }
    // Reached only if rounding leaves pos at the cycle length. The last chord is returned and
    // treated as starting here.
    chordStartBeat = beat;
    return p.back();
}

// Pass 0 lays down the kicks only (they set the side-chain gain the pads and the reverb
// read); pass 1 everything else.
void arrangeSection(Mix& m, const Section& s, uint32_t& random, int pass)
{
    bool kicks = pass == 0;
    // Works on a copy, so the shared section table keeps its zeroed times.
    PadShape pad = s.pad;
    pad.sectionStart = beatTime(s.startBeat);
    pad.sectionEnd = beatTime(s.endBeat);

    // Pads: one chord event per chord change, cut at the section end (its release runs on).
    for (double beat = s.startBeat; !kicks && beat < s.endBeat;) {
        double chordStart;
        const Chord& c = chordAt(s, beat, chordStart);
        double chordEnd = std::min(chordStart + c.beats, s.endBeat);
        std::vector<int> notes;
        for (int t : c.tones)
            notes.push_back(c.root + t);
        // For the first intro chord (root 57, tones 0 3 7 10) this gives 57 60 64 67 plus 72 on
        // top.
        notes.push_back(c.root + 12 + c.tones[1]); // the third on top opens the voicing
        // The chord is cut at the section end, but padChord still adds its 1.1 s release past that
        // point.
        padChord(m, beatTime(beat), beatTime(chordEnd) - beatTime(beat), notes, pad);
        beat = chordEnd;
    }

    // One step per sixteenth. A 31-beat section gives 124 steps.
    int steps = static_cast<int>(std::lround((s.endBeat - s.startBeat) * 4.0));
    for (int k = 0; k < steps; ++k) {
        double beat = s.startBeat + k / 4.0;
        double t = beatTime(beat);
        // Bars are counted from the section start, not from beat 0.
        int inBar = k % 16;
        double chordStart;
        const Chord& c = chordAt(s, beat, chordStart);
        double fromEnd = s.endBeat - beat; // beats left in the section
        // True within the last rollBeats beats. With rollBeats 0 it is true only at fromEnd ≤ 0,
        // which no step reaches.
        bool rolling = fromEnd <= s.rollBeats;

        // Drums.
        bool beatOn = inBar % 4 == 0;
        switch (s.drums) {
        case Drums::none:
            break;
        case Drums::build:
            if (fromEnd <= 4.0 && beatOn && kicks)
                kick(m, t, 0.55 + 0.1 * (4.0 - fromEnd));
            if (kicks)
                break;
            if (beat >= s.startBeat + 8 && inBar % 2 == 0)
                hat(m, t, inBar % 4 == 2 ? 0.8 : 0.45, false);
            break;
        case Drums::full:
        case Drums::outro: {
            // The outro drops kick and snare from beat 420 and the hats from beat 428.
            bool thinned = s.drums == Drums::outro && beat >= 420;
            // When a roll is running, the kick on the section's last beat is left out.
            if (beatOn && !thinned && !(rolling && fromEnd <= 1.0) && kicks)
                kick(m, t, 1.0);
            if (kicks)
                break;
            if ((inBar == 4 || inBar == 12) && !rolling && !thinned)
                snare(m, t, 0.9);
            if (!(s.drums == Drums::outro && beat >= 428))
                hat(m, t, inBar % 4 == 2 ? 1.0 : 0.42, s.openHats && inBar % 4 == 2);
            break;
        }
        case Drums::broken:
            if ((inBar == 0 || inBar == 7 || inBar == 10) && kicks)
                kick(m, t, inBar == 0 ? 1.0 : 0.85);
            if (kicks)
                break;
            if ((inBar == 4 || inBar == 12) && !rolling)
                snare(m, t, 0.9);
            if (inBar == 15)
                snare(m, t, 0.3);
            // Draws from the shared random state. It advances only in pass 1 of broken sections,
            // so the burst pattern depends on the order sections are arranged in.
            if (nextUniform(random) < 0.18) { // a short 32nd-note burst
                hat(m, t, 0.7, false);
                hat(m, t + beatSeconds / 8.0, 0.5, false);
            } else {
                hat(m, t, inBar % 2 ? 0.4 : 0.8, false);
            }
            break;
        }
        // Pass 0 stops here after placing the kicks.
        if (kicks)
            continue;
        if (rolling && s.drums != Drums::broken) {
            // x grows from 0 at the roll's start. With rollBeats 4, velocity goes from 0.35 at
            // fromEnd 4 to about 0.76 at fromEnd 1, and the last beat adds a second hit a 32nd
            // later.
            double x = 1.0 - fromEnd / s.rollBeats;
            snare(m, t, 0.35 + 0.55 * x);
            if (fromEnd <= 1.0)
                snare(m, t + beatSeconds / 8.0, 0.5 + 0.4 * x);
        }

        // Bass, from the chord root in the octave below A2.
        int root = 36 + (c.root % 12);
        // Fires only on the matching sixteenth of the bar. The length is given in sixteenths and
        // shortened to 92% to leave a gap.
        auto play = [&](int atStep, int lengthSteps, int offset, double velocity, double drive) {
            if (inBar == atStep)
                bass(m, t, beatSeconds * lengthSteps / 4.0 * 0.92, root + offset, velocity, drive);
        };
        switch (s.bassLine) {
        case BassLine::none:
            break;
        case BassLine::drive:
            play(0, 3, 0, 1.0, 1.6), play(3, 1, 0, 0.7, 1.6), play(4, 2, 12, 0.9, 1.6), play(6, 2, 0, 0.8, 1.6);
            play(8, 3, 0, 1.0, 1.6), play(11, 1, 0, 0.7, 1.6), play(12, 2, 12, 0.9, 1.6), play(14, 2, 7, 0.8, 1.6);
            break;
        case BassLine::syncopated:
            play(0, 2, 0, 1.0, 1.8), play(3, 2, 0, 0.8, 1.8), play(6, 2, 12, 0.9, 1.8), play(8, 1, 0, 0.7, 1.8);
            play(10, 2, 0, 0.9, 1.8), play(12, 2, 7, 0.8, 1.8), play(14, 2, 12, 0.9, 1.8);
            break;
        case BassLine::held:
            // Plays at each chord start, and on the first step for a chord that began before the
            // section. Each note lasts to the chord or section end, whichever comes first, minus
            // 50 ms.
            if (std::fabs(beat - chordStart) < 1e-6 || k == 0)
                bass(m, t, std::min(beatTime(chordStart + c.beats), beatTime(s.endBeat)) - t - 0.05, root, 0.45, 1.1);
            break;
        case BassLine::glitch:
            play(0, 3, 0, 1.0, 2.6), play(4, 1, 12, 0.8, 2.6), play(6, 2, 0, 0.9, 2.6), play(9, 2, 0, 0.9, 2.6);
            play(12, 1, 12, 0.8, 2.6), play(13, 1, 7, 0.7, 2.6), play(14, 2, 0, 0.9, 2.6);
            break;
        }

        // Arpeggio: up and down through the chord over two octaves, sixteenths
        // (eighths when it is only a colour in the quiet sections).
        if (s.arpLevel > 0.0 && !(s.drums == Drums::outro && beat >= 424)) {
            // Arp levels under 0.6 play eighths, indexing the pattern by k / 2.
            bool eighths = s.arpLevel < 0.6;
            if (!eighths || k % 2 == 0) {
                static const int order[8] = {0, 1, 2, 3, 4, 3, 2, 1};
                int idx = order[(eighths ? k / 2 : k) % 8];
                // At most three chord tones are used, so sevenths are skipped. Indices from n up
                // wrap into the next octave.
                int n = static_cast<int>(c.tones.size() > 3 ? 3 : c.tones.size());
                // For root 57 with tones 0 3 7, indices 0–4 give 69 72 76 81 84.
                int note = c.root + 12 + (idx >= n ? 12 + c.tones[idx - n] : c.tones[idx]);
                double accent = inBar % 4 == 0 ? 1.0 : 0.7;
                // Pan alternates each sixteenth. Notes on the beat get full level; the rest get
                // 70%.
                arpNote(m, t, note, s.arpLevel * accent, (k % 2 ? 0.35 : -0.35));
            }
        }
    }

    if (kicks)
        return;
    // Lead: the phrase runs in 32-beat cycles from the section start.
    if (s.lead) {
        // Cycles restart every 32 beats from the section start. In the 32–96 section only the
        // cycle at 64 falls inside the lead window.
        for (double cycleStart = s.startBeat; cycleStart < s.endBeat; cycleStart += 32.0)
            for (const LeadNote& n : *s.lead) {
                double beat = cycleStart + n.step / 4.0;
                if (beat < s.leadFromBeat || beat >= s.leadToBeat || beat >= s.endBeat)
                    continue;
                // Clipped at leadToBeat and shortened to 95% so consecutive notes do not run
                // together.
                double len = std::min(n.length / 4.0, s.leadToBeat - beat) * beatSeconds * 0.95;
                leadNote(m, beatTime(beat), len, n.note + s.leadTranspose, 1.0);
            }
    }

    if (s.crashAtStart)
        crash(m, beatTime(s.startBeat), 1.0);
    if (s.riserBeats > 0.0)
        riser(m, beatTime(s.endBeat - s.riserBeats), beatTime(s.endBeat), 1.0);
}

// Ping-pong echo of three sixteenths with a darkening feedback path, added to the dry mix.
void runDelay(Mix& m)
{
    // Delay of three sixteenths. Each channel keeps a ring buffer of that length, indexed by i %
    // d.
    int64_t d = toSample(beatSeconds * 0.75);
    std::vector<float> bl(d, 0.0f), br(d, 0.0f);
    double lpL = 0.0, lpR = 0.0;
    for (int64_t i = 0; i < m.n; ++i) {
        int64_t j = i % d;
        double outL = bl[j], outR = br[j];
        // The sends enter mono, into the left line only.
        double in = (m.delayL[i] + m.delayR[i]) * 0.5;
        // Each line feeds back the other line's output through a one-pole low-pass. An input at
        // sample 0 therefore comes out left at d, right near 2d, left near 3d, and so on, losing
        // top end each pass.
        lpL += (outR - lpL) * 0.45;
        lpR += (outL - lpR) * 0.45;
        bl[j] = static_cast<float>(in + lpL * 0.42);
        br[j] = static_cast<float>(lpR * 0.42);
        m.l[i] += static_cast<float>(outL * 0.55);
        m.r[i] += static_cast<float>(outR * 0.55);
        // The echoes also feed the reverb sends, so runDelay must run before runReverb.
        m.verbL[i] += static_cast<float>(outL * 0.15);
        m.verbR[i] += static_cast<float>(outR * 0.15);
    }
}

// A small Schroeder-Moorer hall: four damped combs and two allpasses per channel.
void runReverb(Mix& m)
{
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        double store = 0.0;
        double process(double in, double feedback, double damp)
        {
            double out = buf[pos];
            // One-pole low-pass in the comb feedback: damp 0.3 keeps 30% of the previous value,
            // dulling each repeat.
            store = out * (1.0 - damp) + store * damp;
            buf[pos] = static_cast<float>(in + store * feedback);
            if (++pos == buf.size())
                pos = 0;
            return out;
        }
    };
    struct Allpass {
        std::vector<float> buf;
        size_t pos = 0;
        double process(double in)
        {
            double b = buf[pos];
            double out = b - in;
            // Allpass with gain 0.5 in its buffer path. It smears the echoes without changing
            // their overall level much.
            buf[pos] = static_cast<float>(in + b * 0.5);
            if (++pos == buf.size())
                pos = 0;
            return out;
        }
    };
    // Lengths are in samples, so the room size scales with the sample rate.
    const int combLengths[4] = {1116, 1277, 1422, 1617};
    const int allpassLengths[2] = {556, 341};
    for (int ch = 0; ch < 2; ++ch) {
        // Right-channel buffers are 23 samples longer, which decorrelates the two tails.
        int spread = ch * 23;
        Comb combs[4];
        Allpass passes[2];
        for (int i = 0; i < 4; ++i)
            combs[i].buf.assign(combLengths[i] + spread, 0.0f);
        for (int i = 0; i < 2; ++i)
            passes[i].buf.assign(allpassLengths[i] + spread, 0.0f);
        const std::vector<float>& in = ch ? m.verbR : m.verbL;
        std::vector<float>& out = ch ? m.r : m.l;
        for (int64_t i = 0; i < m.n; ++i) {
            // Four combs are summed in parallel, so their input is scaled by a quarter.
            double x = in[i] * 0.25;
            double sum = 0.0;
            for (Comb& c : combs)
                sum += c.process(x, 0.84, 0.3);
            for (Allpass& a : passes)
                sum = a.process(sum);
            // The reverb tail ducks a little with the kick too, so the beat stays clear.
            out[i] += static_cast<float>(sum * 0.5 * (0.6 + 0.4 * m.duck[i]));
        }
    }
}

// Soft knee above 0.6, never above 1.
double softClip(double x)
{
    // Continuous with slope 1 at the knee. For example, x = 1 maps to 0.6 + 0.4·tanh(1) ≈ 0.905.
    double a = std::fabs(x);
    if (a <= 0.6)
        return x;
    double y = 0.6 + 0.4 * dm::tanh((a - 0.6) / 0.4);
    return x < 0.0 ? -y : y;
}

} // namespace

// Returns the start times of the sections in seconds, plus songSeconds as the final boundary:
// eleven values. The second value is 16 beats = 7.8704 s.
std::vector<double> soundtrackSections()
{
    std::vector<double> out;
    for (const Section& s : sections)
        out.push_back(beatTime(s.startBeat));
    out.push_back(songSeconds);
    return out;
}

Soundtrack synthesiseSoundtrack()
{
    int64_t total = toSample(songSeconds);
    Mix m(total);
    // A fixed seed, so the broken-beat hat bursts are the same on every run.
    uint32_t random = 2024;
    // All kicks in every section are placed before any pad or hat, because padChord reads the duck
    // gain that kick writes.
    for (int pass = 0; pass < 2; ++pass)
        for (const Section& s : sections)
            arrangeSection(m, s, random, pass);
    runDelay(m);
    runReverb(m);
    // DC blocker (a pole at about 3 Hz): swept kicks and saturation leave a small offset.
    for (std::vector<float>* channel : {&m.l, &m.r}) {
        double previousIn = 0.0, previousOut = 0.0;
        for (float& v : *channel) {
            // y = x - x₁ + 0.9996·y₁ removes the offset while passing the audible range.
            double out = v - previousIn + 0.9996 * previousOut;
            previousIn = v;
            previousOut = out;
            v = static_cast<float>(out);
        }
    }

    double peak = 0.0;
    for (int64_t i = 0; i < total; ++i)
        peak = std::max(peak, static_cast<double>(std::max(std::fabs(m.l[i]), std::fabs(m.r[i]))));
    // Scales the peak to 1.25, deliberately into softClip's knee: 1.25 maps to about 0.970, then
    // to about 0.863 after the 0.89 below. A silent mix keeps unity gain.
    double gain = peak > 0.0 ? 1.25 / peak : 1.0;
    Soundtrack song;
    song.left.resize(total);
    song.right.resize(total);
    for (int64_t i = 0; i < total; ++i) {
        double t = i / fs;
        double fade = 1.0;
        if (t >= fadeOutEnd)
            fade = 0.0;
        else if (t > fadeOutStart)
            fade = 0.5 + 0.5 * dm::cos(dm::pi * (t - fadeOutStart) / (fadeOutEnd - fadeOutStart));
        // A 20 ms fade-in keeps the first sample at zero.
        double fadeIn = std::min(1.0, t / 0.02);
        double g = fade * fadeIn * 0.89;
        song.left[i] = static_cast<float>(softClip(m.l[i] * gain) * g);
        song.right[i] = static_cast<float>(softClip(m.r[i] * gain) * g);
    }
    return song;
}

bool writeOggVorbis(const std::string& path, const Soundtrack& song)
{
    // Planar channel pointers. left and right must hold the same number of samples, because only
    // left's size is passed.
    const float* channels[2] = {song.left.data(), song.right.data()};
    std::string error;
    // Encodes two channels at soundRate with 0.4f and two metadata tags. On failure the encoder's
    // message is printed to stderr and false is returned.
    if (!encodeOggVorbis(path, soundRate, 2, 0.4f, channels, static_cast<int64_t>(song.left.size()),
                         {{"TITLE", "driftsong"}, {"ALBUM", "Lasiko"}}, error)) {
        std::fprintf(stderr, "lasiko-makedata: %s\n", error.c_str());
        return false;
    }
    return true;
}
