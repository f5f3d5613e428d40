// The soundtrack's instruments, synthesised. The module must come out the
// same byte for byte on any machine, so nothing here calls the maths
// library, whose last bits may differ from one version to the next: sine,
// exponential and logarithm are series in plain arithmetic, and the noise
// is a fixed integer generator.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tune.h"

namespace tune {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double LN2 = 0.69314718055994530942;
constexpr double C4_HZ = 261.62556530059862;   // A-4 = 440 Hz, equal temperament

// sin(2 pi x) for x in cycles.
double Sine(double x) {
    double r = x - std::floor(x);          // [0, 1)
    double a = 2 * PI * (r - 0.5);         // [-pi, pi), and sin(2 pi r) = -sin(a)
    if (a > PI / 2)
        a = PI - a;
    else if (a < -PI / 2)
        a = -PI - a;
    const double a2 = a * a;
    double term = a, sum = a;
    for (int k = 1; k < 10; ++k) {
        term *= -a2 / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return -sum;
}

double Exp(double x) {
    const double n = std::floor(x / LN2 + 0.5);
    const double r = x - n * LN2;          // |r| <= ln 2 / 2
    double term = 1, sum = 1;
    for (int k = 1; k < 16; ++k) {
        term *= r / k;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

double Log2(double x) {
    int e = 0;
    const double m = std::frexp(x, &e);    // [0.5, 1)
    const double z = (m - 1) / (m + 1);
    const double z2 = z * z;
    double power = z, sum = 0;
    for (int k = 0; k < 30; ++k) {
        sum += power / (2 * k + 1);
        power *= z2;
    }
    return e + 2 * sum / LN2;
}

// A fall from 1 to 1/e in `seconds`.
double Decay(double t, double seconds) { return Exp(-t / seconds); }

struct Noise {
    std::uint32_t state;
    double Next() {   // [-1, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// One-pole filters, `hz` at the sample rate `rate`.
struct LowPass {
    double a, y = 0;
    LowPass(double hz, double rate) : a(1 - Exp(-2 * PI * hz / rate)) {}
    double operator()(double x) { return y += a * (x - y); }
};
struct HighPass {
    LowPass low;
    HighPass(double hz, double rate) : low(hz, rate) {}
    double operator()(double x) { return x - low(x); }
};

// Peak at `peak` of full scale, rounded; the end of a one-shot falls to zero
// over its last `fade` samples so that it stops without a click.
std::vector<std::int16_t> Quantise(std::vector<double> wave, double peak, int fade = 0) {
    double most = 1e-9;
    for (double v : wave)
        most = std::max(most, std::fabs(v));
    const int n = static_cast<int>(wave.size());
    std::vector<std::int16_t> out(wave.size());
    for (int i = 0; i < n; ++i) {
        double v = wave[i] / most * peak;
        if (fade > 0 && i >= n - fade)
            v *= static_cast<double>(n - i) / fade;
        out[i] = static_cast<std::int16_t>(std::floor(v * 32767 + 0.5));
    }
    return out;
}

// XM plays C-4 at 8363 Hz times 2^(relative note / 12 + finetune / 1536):
// the two that play a wave at `rate` there. The rate they give exactly is
// returned, for the synthesis to use.
double TuneTo(double rate, Instrument *in) {
    const int steps = static_cast<int>(std::floor(Log2(rate / 8363.0) * 1536 + 0.5));
    // Finetune moves the period in halves: keep it even.
    int relative = (steps + 64) / 128, fine = steps - 128 * relative;
    fine -= fine % 2;
    in->relative_note = relative;
    in->finetune = fine;
    return 8363.0 * Exp((relative * 128 + fine) / 1536.0 * LN2);
}

// Drums play at C-4 at a rate whose relative note is whole.
constexpr double DRUM_RATE = 44652.0;

Instrument Kick() {
    Instrument in;
    in.name = "kick, a falling sine";
    const double rate = TuneTo(DRUM_RATE, &in);
    const int n = static_cast<int>(0.32 * rate);
    std::vector<double> w(n);
    Noise noise{0x1234567u};
    LowPass click(3000, rate);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        const double hz = 46 + 120 * Decay(t, 0.03);
        phase += hz / rate;
        const double body = Sine(phase) * Decay(t, 0.16) * std::min(1.0, t / 0.001);
        const double v = 1.6 * body + 0.5 * click(noise.Next()) * Decay(t, 0.004);
        w[i] = v / (1 + std::fabs(v));   // soft clip: punch
    }
    in.data = Quantise(w, 0.95, n / 8);
    in.volume = 64;
    return in;
}

Instrument Snare() {
    Instrument in;
    in.name = "snare, a drum and shaped noise";
    const double rate = TuneTo(DRUM_RATE, &in);
    const int n = static_cast<int>(0.26 * rate);
    std::vector<double> w(n);
    Noise noise{0x9e3779b9u};
    HighPass hp(1200, rate);
    LowPass lp(9000, rate);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        phase += (175 + 60 * Decay(t, 0.02)) / rate;
        const double body = Sine(phase) * Decay(t, 0.045);
        const double hiss = lp(hp(noise.Next())) * Decay(t, 0.075);
        w[i] = 0.7 * body + 1.1 * hiss;
    }
    in.data = Quantise(w, 0.9, n / 6);
    in.volume = 64;
    return in;
}

Instrument Hat(bool open) {
    Instrument in;
    in.name = open ? "open hat, bright noise" : "closed hat, bright noise";
    const double rate = TuneTo(DRUM_RATE, &in);
    const int n = static_cast<int>((open ? 0.30 : 0.06) * rate);
    std::vector<double> w(n);
    Noise noise{open ? 0x2545f491u : 0x6c078965u};
    HighPass a(6500, rate), b(6500, rate);
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        w[i] = b(a(noise.Next())) * Decay(t, open ? 0.10 : 0.014);
    }
    in.data = Quantise(w, 0.8, n / 4);
    in.volume = open ? 52 : 60;
    in.panning = 160;
    return in;
}

// A cycle of `period` samples, the sum of harmonics 1..top weighted by
// weight(h); a loop of it plays the note at C-4 exactly.
template <typename Weight>
void AddCycles(std::vector<double> *w, int from, int cycles, int period, double detune_cycles, int top,
               Weight weight) {
    const int n = cycles * period;
    for (int i = 0; i < n; ++i) {
        const double x = i * (cycles + detune_cycles) / n;   // in cycles of the fundamental
        double v = 0;
        for (int h = 1; h <= top; ++h)
            v += weight(h, i) * Sine(h * x);
        (*w)[from + i] += v;
    }
}

// A melodic instrument: a wave of `period` samples a cycle at C-4.
double Melodic(Instrument *in, int period) { return TuneTo(C4_HZ * period, in); }

Instrument Bass() {
    Instrument in;
    in.name = "bass, a filtered saw";
    constexpr int PERIOD = 128, ATTACK = 24;
    const double rate = Melodic(&in, PERIOD);
    std::vector<double> w((ATTACK + 1) * PERIOD, 0.0);
    // The filter closes over the first cycles, then stays: the loop is the
    // last cycle, at the closed filter.
    auto weight_at = [&](double cutoff) {
        return [cutoff](int h, int) {
            const double r = h / cutoff;
            return (h == 1 ? 1.6 : 1.0) / h / (1 + r * r * r * r);
        };
    };
    for (int c = 0; c < ATTACK; ++c) {
        const double cutoff = 3.2 + 14 * Decay(c, ATTACK / 4.0);
        AddCycles(&w, c * PERIOD, 1, PERIOD, 0, 40, weight_at(cutoff));
    }
    AddCycles(&w, ATTACK * PERIOD, 1, PERIOD, 0, 40, weight_at(3.2));
    (void)rate;
    in.data = Quantise(w, 0.9);
    in.loop_start = ATTACK * PERIOD;
    in.loop_length = PERIOD;
    in.volume = 50;
    in.envelope = {{{0, 64}, {8, 54}, {40, 46}}, 2};
    in.fadeout = 3000;
    return in;
}

// Detuned copies of a wave over a loop long enough for each to come round
// whole: `cycles` of the first, one more of the second, one fewer of the third.
Instrument Layered(const char *name, int period, int cycles, int voices, int top, double darken, double odd_boost) {
    Instrument in;
    in.name = name;
    Melodic(&in, period);
    std::vector<double> w(period * cycles, 0.0);
    const double detunes[] = {0, 1, -1};
    for (int v = 0; v < voices; ++v) {
        // Above the fundamental the harmonics fall faster than a saw's 1/h
        // by `darken` each: the larger, the softer the tone.
        AddCycles(&w, 0, cycles, period, detunes[v], top, [&](int h, int) {
            const double a = 1.0 / h / (1 + darken * (h - 1));
            return h % 2 ? a * odd_boost : a;
        });
    }
    in.data = Quantise(w, 0.85);
    in.loop_start = 0;
    in.loop_length = period * cycles;
    return in;
}

Instrument Pad() {
    Instrument in = Layered("pad, three detuned saws", 64, 128, 3, 20, 0.15, 1.0);
    in.volume = 44;
    in.envelope = {{{0, 0}, {30, 44}, {80, 56}, {140, 50}}, 3};
    in.fadeout = 800;
    return in;
}

Instrument Lead() {
    Instrument in = Layered("lead, two detuned hollow saws", 64, 200, 2, 20, 0.02, 1.6);
    in.volume = 64;
    in.panning = 112;
    in.envelope = {{{0, 0}, {2, 64}, {12, 52}, {40, 46}}, 3};
    in.fadeout = 1400;
    in.vibrato_sweep = 40;
    in.vibrato_depth = 3;
    in.vibrato_rate = 12;
    return in;
}

// Struck: bright partials at first that die away into a near sine, which
// the loop holds while the envelope lets it ring out.
Instrument Bell() {
    Instrument in;
    in.name = "bell, partials dying into a sine";
    constexpr int PERIOD = 64, ATTACK = 48;
    Melodic(&in, PERIOD);
    std::vector<double> w((ATTACK + 1) * PERIOD, 0.0);
    AddCycles(&w, 0, ATTACK, PERIOD, 0, 8, [&](int h, int i) {
        const double t = static_cast<double>(i) / PERIOD;   // in cycles
        switch (h) {
        case 1: return 1.0;
        case 2: return 0.25 + 0.35 * Decay(t, 16);
        case 3: return 0.5 * Decay(t, 6);
        case 5: return 0.3 * Decay(t, 4);
        case 8: return 0.2 * Decay(t, 2);
        default: return 0.0;
        }
    });
    AddCycles(&w, ATTACK * PERIOD, 1, PERIOD, 0, 2, [](int h, int) { return h == 1 ? 1.0 : 0.25; });
    in.data = Quantise(w, 0.9);
    in.loop_start = ATTACK * PERIOD;
    in.loop_length = PERIOD;
    in.volume = 56;
    in.envelope = {{{0, 64}, {6, 44}, {30, 24}, {90, 10}, {180, 0}}, -1};
    in.fadeout = 600;
    return in;
}

// Noise on a short loop, shaped only by the envelope: a rising wash before
// an entry (the song slides its pitch up), a crash on the entry.
Instrument Wash(bool crash) {
    Instrument in;
    in.name = crash ? "crash, bright noise" : "riser, noise";
    const double rate = TuneTo(DRUM_RATE, &in);
    const int n = static_cast<int>(0.25 * rate);
    std::vector<double> w(n);
    Noise noise{crash ? 0x51ed270bu : 0x3c6ef372u};
    HighPass hp(crash ? 4000 : 800, rate);
    LowPass lp(crash ? 14000 : 5000, rate);
    for (int i = 0; i < n; ++i)
        w[i] = lp(hp(noise.Next()));
    // The loop's seam: the end crossfades into its start.
    const int blend = n / 8;
    for (int i = 0; i < blend; ++i) {
        const double f = static_cast<double>(i) / blend;
        w[n - blend + i] = w[n - blend + i] * (1 - f) + w[i] * f;
    }
    in.data = Quantise(std::vector<double>(w.begin() + blend, w.end()), 0.8);
    in.loop_start = 0;
    in.loop_length = static_cast<int>(in.data.size());
    if (crash) {
        in.volume = 44;
        in.envelope = {{{0, 64}, {10, 40}, {60, 16}, {160, 0}}, -1};
        in.fadeout = 800;
    } else {
        in.volume = 40;
        in.envelope = {{{0, 0}, {150, 40}, {200, 56}}, 2};
        in.fadeout = 3000;
    }
    return in;
}

}  // namespace

std::vector<Instrument> MakeInstruments() {
    return {Kick(), Snare(), Hat(false), Hat(true), Bass(), Pad(), Lead(), Bell(), Wash(false), Wash(true)};
}

}  // namespace tune
