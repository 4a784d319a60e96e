// The scene's arithmetic, shared by the display and the OpenGL module.
#include "uilibrary/widgets/additive/WaveScene.h"

#include <cmath>

namespace Velmora::JuceVelmoraLib::WaveScene
{
float StripBrightness(int strip, int playSlice, float playFraction)
{
    // An idle strip stays at 1. A playing strip at fraction 0.5 gets 0.75, and at fraction 0 gets
    // 0.5, except strip 0: at fraction 0 it counts as not playing and keeps 1.
    if (strip == playSlice && (strip != 0 || playFraction != 0.0f))
        return (playFraction + 1.0f) * 0.5f;
    return 1.0f;
}

std::array<double, 16> LookAt(const State& state)
{
    const auto& c = state.camera;
    double f[3] = {double{c[3]} - c[0], double{c[4]} - c[1], double{c[5]} - c[2]};
    const auto normalise = [](double* v)
    {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length > 0.0)
            for (int i = 0; i < 3; ++i)
                v[i] /= length;
    };
    normalise(f);
    // s = f × up, u = s × f, with up = (0, 1, 0).
    double s[3] = {-f[2], 0.0, f[0]};
    // Looking straight up or down makes this vector zero; the length test then leaves zeros
    // instead of dividing into NaN.
    normalise(s);
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    std::array<double, 16> m{};
    for (int i = 0; i < 3; ++i)
    {
        m[static_cast<std::size_t>(4 * i)] = s[i];
        m[static_cast<std::size_t>(4 * i + 1)] = u[i];
        m[static_cast<std::size_t>(4 * i + 2)] = -f[i];
    }
    // These terms move the eye to the origin. With the eye at (0, 0, 5) and the centre at the
    // origin, f is (0, 0, -1), so m[14] is -5: the centre lies 5 units ahead.
    m[12] = -(s[0] * c[0] + s[1] * c[1] + s[2] * c[2]);
    m[13] = -(u[0] * c[0] + u[1] * c[1] + u[2] * c[2]);
    m[14] = f[0] * c[0] + f[1] * c[1] + f[2] * c[2];
    m[15] = 1.0;
    return m;
}

} // namespace Velmora::JuceVelmoraLib::WaveScene
