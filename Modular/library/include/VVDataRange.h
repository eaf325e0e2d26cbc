/// The range of a data object: its bounds ("rangeBounds") and its clip mode
/// ("rangeClipmode"), and the clipping of a value by them.
///
/// The clip modes: "low", "high", "both", "wrap" and "fold"; "none" and any
/// other name clip nothing. Only numeric elements change, each in its own
/// type (the bounds brought into that type first). A mode whose bound is
/// missing from the bounds clips nothing; "wrap" and "fold" with equal bounds
/// give that bound. Threads: none of its own; its data object's.
#pragma once

#include "VVSymbol.h"
#include "VVValue.h"

class VVDataRange {
public:
    /// Bounds [0.0, 1.0], clip mode "none".
    VVDataRange();

    /// The clip mode becomes mode, resolved once here.
    void setClipmode(VVSymbol mode) noexcept;
    VVSymbol getClipmode() const noexcept { return mClipmode; }

    /// False when a clip mode is set and value holds a NaN, or an infinity
    /// under "wrap" or "fold": no mode can place those in the range.
    bool canClip(const VVValue& value) const noexcept;
    /// Clips value in place by the mode and the bounds.
    void clip(VVValue& value) const noexcept;
    /// The one-decimal road of canClip and clip together: false (x
    /// untouched) where canClip would refuse [x], else x clipped as clip
    /// would clip the float64 element x.
    bool clipDecimal(double& x) const noexcept;

    /// The bounds as "rangeBounds" stores them (any elements).
    VVValue bounds;

private:
    /// The clip mode as "rangeClipmode" stores it: a member the attribute
    /// reads, set only through setClipmode.
    friend class VVData;
    VVSymbol mClipmode;
    /// The row of mClipmode in the clip modes' table; -1 clips nothing.
    int mRow = -1;
};
