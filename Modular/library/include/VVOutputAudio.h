/// The registered class "Output.audio" (tag "output"): a model output that
/// also carries sound. Each vector the model produces is crossfaded with the
/// linked audio input's dry sound by "mix" (unit "crossfade"), scaled by
/// "gain" (unit "gain") and handed back to the host; while the linked input
/// is bypassed its sound passes instead, and while the output is muted,
/// silence. Mono: channel 0 only. Keeps every attribute and message of
/// "Output".
///
/// A missing unit (its class not registered) is skipped: without "crossfade"
/// the model's sound passes unmixed, without "gain" unscaled. A linked
/// control input (no signals) counts as no link.
///
/// Threads: as VVInputAudio. Mute, bypass and the link are read atomically
/// once per vector.
#pragma once

#include "VVOutput.h"

class VVOutputAudio : public VVOutput {
public:
    /// Registers "Output.audio" with the tag "output".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// The control output with arguments (the first, an object, is the
    /// signal callback), tags ["audio"], four mono signals and the units
    /// "crossfade" (position 1.0) and "gain" (linearGain 1.0) when their
    /// classes are registered.
    explicit VVOutputAudio(const VVValue& arguments);
    ~VVOutputAudio() override;

    /// Sizes the signals for vectorSize samples; sampleRate is not used.
    /// May allocate; never while process runs.
    void setupAudioSignals(unsigned short vectorSize, double sampleRate);
    /// Processes one vector: in holds vectorSize samples of the model's
    /// sound, out receives vectorSize samples. No allocation while the size
    /// stays the one set up.
    void process(double* in, double* out, unsigned short vectorSize) noexcept;
};
