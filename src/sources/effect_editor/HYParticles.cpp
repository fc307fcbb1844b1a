#include "sources/effect_editor/HYParticles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/builders/ZEZuzuda.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// An edit's text as the 32-bit number it must hold.
int32_t IntOf(const std::string& Text)
{
    const int64_t v = StrToInt(Text);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", {Text}));
    return int32_t(v);
}

// A typed value as the page takes it: the effect keeps its particles at
// 16-bit positions, so no speed, acceleration or range beyond that range
// means anything; larger numbers are taken as its ends.
int32_t BoundedOf(const std::string& Text, int32_t Low = INT16_MIN)
{
    return std::clamp(IntOf(Text), Low, int32_t(INT16_MAX));
}

// A position as the effect stores it: rounded halves to even and kept to 16
// bits the way a small integer wraps; positions that are no number at all
// (a particle thrown by an impossible start speed) land on 0.
int16_t SmallPos(float V)
{
    if (!std::isfinite(V))
        return 0;
    const double limit = 9.0e15;
    const double d = std::fmax(-limit, std::fmin(limit, double(V)));
    return int16_t(uint16_t(uint64_t(Round(d))));
}

// One particle: x, y, vx, vy.
using TF4A = std::array<float, 4>;

}  // namespace

void ApplyParticleTemplate(int32_t Index, TParticleControls& C)
{
    struct TTemplate {
        int32_t StartX, StartY, SpeedX, SpeedY;
        const char *AccX, *AccY;
        int32_t Wind;
        const char *Period, *Force, *MinX, *MinY, *MaxX, *MaxY, *Speed;
        bool Dance;
    };
    static constexpr TTemplate Templates[3] = {
        {0, 0, 0, 0, "15", "5", 2, "3", "36", "0", "25", "30", "128", "50", true},         // Descent
        {1, 2, 0, 1, "15", "250", 2, "5", "20", "0", "0", "150", "0", "100", true},        // Conduit
        {1, 1, 0, 0, "150", "150", 2, "5", "20", "50", "50", "300", "300", "500", false},  // Sparge
    };
    if (Index < 0 || Index >= 3)
        return;
    const TTemplate& t = Templates[Index];
    C.StartXIndex = t.StartX;
    C.StartYIndex = t.StartY;
    C.SpeedXIndex = t.SpeedX;
    C.SpeedYIndex = t.SpeedY;
    C.AccX = t.AccX;
    C.AccY = t.AccY;
    C.WindDirection = t.Wind;
    C.WindPeriod = t.Period;
    C.WindForce = t.Force;
    C.MinX = t.MinX;
    C.MinY = t.MinY;
    C.MaxX = t.MaxX;
    C.MaxY = t.MaxY;
    C.Speed = t.Speed;
    C.RandomDance = t.Dance;
}

void THYParticles::EmissionRate(int32_t Speed, int32_t& K, int32_t& M)
{
    K = std::max(Speed, 1);
    M = 50;
    if (K % 2 == 0) {
        K /= 2;
        M /= 2;
    }
    for (int i = 0; i < 2; ++i)
        if (K % 5 == 0) {
            K /= 5;
            M /= 5;
        }
}

int32_t THYParticles::RandomInt(int32_t Range) { return RandomFrom(FRandSeed, Range); }

double THYParticles::RandomUnit()
{
    RandomFrom(FRandSeed, 0);
    return double(uint32_t(FRandSeed)) / 4294967296.0;
}

void THYParticles::ReadParticleSettings(const TParticleControls& C, int32_t W, int32_t H)
{
    bool randomX = C.StartXIndex == 0;
    int32_t x0 = 0;
    if (C.StartXIndex == 1)
        x0 = W / 2;
    else if (C.StartXIndex < 0)
        x0 = std::clamp(IntOf(C.StartXText), -1, std::max(W, -1));

    int32_t y0 = 0;
    if (C.StartYIndex == 1)
        y0 = H / 2;
    else if (C.StartYIndex == 2)
        y0 = H;
    else if (C.StartYIndex < 0)
        y0 = std::clamp(IntOf(C.StartYText), -1, std::max(H, -1));

    const bool randomVX = C.SpeedXIndex == 0;
    const float vx0 = randomVX ? 0.0f : float(BoundedOf(C.SpeedXText) / 50.0);
    const bool randomVY = C.SpeedYIndex == 0;
    float vy0 = 0;
    if (C.SpeedYIndex == 1)
        vy0 = float(-std::sqrt(double(H - 1) * BoundedOf(C.AccY) / 1250.0));
    else if (!randomVY)
        vy0 = float(BoundedOf(C.SpeedYText) / 50.0);

    const int32_t period = BoundedOf(C.WindPeriod);
    const float force = float(BoundedOf(C.WindForce) / 50.0);

    RandomX = randomX;
    X0 = x0;
    Y0 = y0;
    RandomVX = randomVX;
    VX0 = vx0;
    RandomVY = randomVY;
    VY0 = vy0;
    FWindDirection = C.WindDirection;
    FWindPeriod = int32_t(std::clamp<int64_t>(int64_t(period) * 50, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
    FWindForce = force;
}

void THYParticles::GenerateParticles(const TParticleControls& C, const TRect& Area, TActionParams& Params)
{
    // Everything typed is read before anything changes, so a bad number
    // leaves the particles that were there.
    int32_t k = 0, m = 0;
    EmissionRate(BoundedOf(C.Speed, 1), k, m);
    const int32_t w = Area.Width(), h = Area.Height();
    ReadParticleSettings(C, w, h);
    const float accX = float(BoundedOf(C.AccX) / 2500.0), accY = float(BoundedOf(C.AccY) / 2500.0);
    const bool dance = C.RandomDance;
    const float minX = float(BoundedOf(C.MinX) / 50.0), minY = float(BoundedOf(C.MinY) / 50.0);
    const float maxX = float(BoundedOf(C.MaxX) / 50.0), maxY = float(BoundedOf(C.MaxY) / 50.0);

    FParticleFrames = C.FrameCount;
    FParticleArea = Area;
    FRandSeed = SeedSource ? SeedSource() : int32_t(std::chrono::system_clock::now().time_since_epoch().count());

    auto startSpeed = [this](float Min, float Max) {
        const float r = float(RandomUnit() - RandomUnit());
        const float v = r * (Max - Min);
        return v >= 0 ? v + Min : v - Min;
    };

    std::vector<std::vector<TSmallPoint>> points;
    std::vector<TF4A> particles;
    int32_t g = 11;
    bool s = true;
    constexpr int64_t MemoryCheckStep = int64_t(64) << 20;
    int64_t held = 0, checkedUpTo = 0;
    for (int32_t f = 0; f < FParticleFrames; ++f) {
        if (f % m == 0)
            for (int32_t i = 0; i < k; ++i) {
                TF4A p;
                p[0] = RandomX ? float(RandomInt(w)) : float(X0);
                p[1] = float(Y0);
                p[2] = RandomVX ? startSpeed(minX, maxX) : VX0;
                p[3] = RandomVY ? startSpeed(minY, maxY) : VY0;
                particles.push_back(p);
            }
        // A period of 0 would have no remainder to test: it means no gusts.
        if (g > 5) {
            if (FWindPeriod != 0 && RandomInt(512) % FWindPeriod == 11) {
                g = 0;
                s = RandomUnit() < 0.5;
            } else {
                ++g;
            }
        } else {
            ++g;
        }
        for (size_t i = particles.size(); i-- > 0;) {
            TF4A& p = particles[i];
            p[1] = p[1] + p[3];
            if (!(p[1] <= float(h))) {
                particles.erase(particles.begin() + std::ptrdiff_t(i));
                continue;
            }
            p[3] = p[3] + accY;
            p[0] = p[0] + p[2];
            if (p[2] > 0)
                p[2] = std::max(p[2] - accX, 0.0f);
            else if (p[2] < 0)
                p[2] = std::min(p[2] + accX, 0.0f);
            else if (dance)
                p[2] = float(RandomUnit() * double(maxX - minX) + minX);
            if (g <= 5 && FWindDirection < 3) {
                if (FWindDirection == 1 || (FWindDirection == 2 && s))
                    p[2] = p[2] + FWindForce;
                else if (FWindDirection == 0 || FWindDirection == 2)
                    p[2] = p[2] - FWindForce;
            }
        }
        // Particles that never leave pile up frame after frame: the lists
        // stop, and the particles that were there stay, before the system
        // runs out of memory.
        held += int64_t(particles.size()) * int64_t(sizeof(TSmallPoint) + sizeof(TF4A));
        if (held >= checkedUpTo) {
            if (!EnoughMemory(ImportMemoryReserve + held))
                throw EOutOfMemory(SOutOfMemory);
            checkedUpTo = held + MemoryCheckStep;
        }
        // Every frame gets its list, empty or not, so list N stays frame N.
        std::vector<TSmallPoint> frame;
        frame.reserve(particles.size());
        for (const TF4A& p : particles)
            frame.push_back({SmallPos(p[0]), SmallPos(p[1])});
        points.push_back(std::move(frame));
    }

    Params.Points = std::move(points);
    Params.ActionType = 12;
    Params.Frames = FParticleFrames;
    Params.ParticleWidth = C.ParticleWidth;
    Params.ParticleHeight = C.ParticleHeight;
}

}  // namespace glimora
