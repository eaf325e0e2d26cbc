/// The registered class "Input.audio" (tag "input"): a model input that also
/// carries sound. Each vector the host hands to the model's audio inlet goes
/// into the model, or silence while the input is muted or bypassed; the
/// linked audio output reads both signals to bypass and crossfade. Mono:
/// channel 0 only. Keeps every attribute and message of "Input".
///
/// Threads: setupAudioSignals and process on the host's audio routine (never
/// both at once); the control attributes on the message thread.
#pragma once

#include "VVInput.h"

class VVInputAudio : public VVInput {
public:
    /// Registers "Input.audio" with the tag "input".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// The control input with arguments, tags ["audio"] and three mono
    /// signals (input, output, zero).
    explicit VVInputAudio(const VVValue& arguments);
    ~VVInputAudio() override;

    /// Sizes the signals for vectorSize samples; the output and zero signals
    /// are cleared. May allocate: call it before processing and whenever the
    /// host's vector size changes, never while process runs.
    void setupAudioSignals(unsigned short vectorSize);
    /// Copies vectorSize samples of in into the model (zeros while muted or
    /// bypassed) and, when out is not null, writes them to out. in must hold
    /// vectorSize samples. No allocation while the size stays the one set up.
    void process(double* in, double* out, unsigned short vectorSize) noexcept;
};
