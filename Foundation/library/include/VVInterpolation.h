/// The three interpolations between sample points that the foundation offers:
/// linear and cosine between two points, and the Catmull-Rom cubic through
/// four equally spaced points. All work in 64-bit floating point, do not
/// clamp the position and may be called from any thread (they keep no state).
#pragma once

#include <cmath>

#include "VVBase.h"

/// x0 at delta 0, x1 at delta 1, on the straight line between them.
inline double VVLinearInterpolation(double x0, double x1, double delta) noexcept {
    return x0 + (x1 - x0) * delta;
}

/// x0 at delta 0, x1 at delta 1, eased by half a cosine period (a quarter of
/// the way at delta 1/3, half at 1/2, three quarters at 2/3).
inline double VVCosineInterpolation(double x0, double x1, double delta) noexcept {
    return x0 + (x1 - x0) * (1.0 - std::cos(delta * kVVPi)) * 0.5;
}

/// The Catmull-Rom spline through four equally spaced points: x1 at delta 0,
/// x2 at delta 1; x0 and x3 shape the curve. Outside 0 to 1 it extrapolates
/// with the same cubic.
inline double VVCubicInterpolation(double x0, double x1, double x2, double x3,
                                   double delta) noexcept {
    return x1 +
           delta * ((x2 - x0) * 0.5 + delta * ((x0 - 2.5 * x1 + 2.0 * x2 - 0.5 * x3) +
                                               delta * (-x0 + 3.0 * x1 - 3.0 * x2 + x3) * 0.5));
}
