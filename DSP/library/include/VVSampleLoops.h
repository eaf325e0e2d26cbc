/// Inline block loops over float64 sample vectors, for process routines.
///
/// Each computes sample by sample exactly what its plain loop computes (the
/// same operations in the same order per sample, so the results are equal
/// bit for bit). When the output shares no sample with an input, the samples
/// go in blocks of four the compiler turns into vector instructions; when it
/// does (in place, or overlapping borrowed vectors), a plain loop in sample
/// order runs instead, so an overlapping call reads what its plain loop reads.
///
/// Threads: any; they touch only the vectors they are given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vvsamples {

/// True when [x, x + n) and [y, y + n) share no sample.
inline bool disjoint(const double* x, const double* y, std::size_t n) noexcept {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(x);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(y);
    const std::size_t bytes = n * sizeof(double);
    return a + bytes <= b || b + bytes <= a;
}

/// The block form: the vectors never overlap the output.
inline void scaleBlocks(const double* __restrict x, double g, double* __restrict y,
                        std::size_t n) noexcept {
    std::size_t s = 0;
    for (; s + 4 <= n; s += 4)
        for (std::size_t k = 0; k < 4; ++k)
            y[s + k] = x[s + k] * g;
    for (; s < n; ++s)
        y[s] = x[s] * g;
}

inline void crossfadeBlocks(const double* __restrict a, double q, const double* __restrict b,
                            double p, double* __restrict y, std::size_t n) noexcept {
    std::size_t s = 0;
    for (; s + 4 <= n; s += 4)
        for (std::size_t k = 0; k < 4; ++k)
            y[s + k] = q * a[s + k] + p * b[s + k];
    for (; s < n; ++s)
        y[s] = q * a[s] + p * b[s];
}

} // namespace vvsamples

/// y[s] = x[s] * g for s < n. x and y may be the same vector or overlap.
inline void VVScaleSamples(const double* x, double g, double* y, std::size_t n) noexcept {
    if (vvsamples::disjoint(x, y, n)) {
        vvsamples::scaleBlocks(x, g, y, n);
        return;
    }
    for (std::size_t s = 0; s < n; ++s)
        y[s] = x[s] * g;
}

/// y[s] = q * a[s] + p * b[s] for s < n. Any of the vectors may be the same
/// or overlap.
inline void VVCrossfadeSamples(const double* a, double q, const double* b, double p, double* y,
                               std::size_t n) noexcept {
    if (vvsamples::disjoint(a, y, n) && vvsamples::disjoint(b, y, n)) {
        vvsamples::crossfadeBlocks(a, q, b, p, y, n);
        return;
    }
    for (std::size_t s = 0; s < n; ++s)
        y[s] = q * a[s] + p * b[s];
}
