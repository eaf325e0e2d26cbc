/// VVOperator, the class "operator": applies one of 27 operations sample by
/// sample, on signals (process) and on single numbers (calculate): the four
/// arithmetic operations and the remainder, six comparisons (1.0 for true,
/// 0.0 for false, IEEE semantics: NaN compares false except with "!="), and
/// sixteen functions of one argument ("sqrt", "abs", "acos", "asin", "atan",
/// "ceil", "cos", "cosh", "exp", "floor", "log", "log10", "sin", "sinh",
/// "tan", "tanh"). An operation of two arguments takes its right-hand side
/// from "operand", or, when a process call is given two input signals, from
/// the second signal.
///
/// Setting "operator" resolves the name once, through one table of rows,
/// into a calculate and a process routine installed on the base: processing
/// never looks at the name.
///
/// "%" is fmod. With the operand its divisor is the operand's magnitude
/// truncated toward zero (2.9 and −2.9 give 2; a divisor of 0, from an
/// operand below 1 in magnitude, gives NaN); between signals the second
/// signal's sample is the divisor as it is.
///
/// Threads: processing runs under the base's in-use guard; "operator" and
/// "operand" are set from one control thread while another may process: the
/// routines are published atomically by the base and the operand is stored
/// and read atomically, once per process call. A call that overlaps a change
/// may combine the new operation with the old operand (or the reverse), but
/// every call uses one operation and one operand throughout.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "VVAudioObjectBase.h"
#include "VVBase.h"
#include "VVSymbol.h"

class VVAudioSignalArray;
class VVObjectBase;
class VVValue;

class VVOperator : public VVAudioObjectBase {
public:
    /// The number of operations.
    static constexpr std::size_t kOperationCount = 27;

    /// Builds the base from the arguments, registers "operator" and
    /// "operand", then sets them to "+" and 1.0 (both setters run).
    explicit VVOperator(const VVValue& arguments);
    ~VVOperator() override;

    /// Registers "operator" with the tags "audio, processor, math".
    static VVErr registerClass();
    /// The instantiation function: a new VVOperator built from the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// "operator": the first element's symbol (any other value stores the
    /// empty symbol), kept as the attribute's value even when unknown. A
    /// known name installs its routines; an unknown one answers
    /// kVVErrInvalidValue and leaves the operation in force.
    VVErr setOperator(const VVValue& value);
    /// "operand": the first element as float64 (a non-number or an empty
    /// value gives 0.0). kVVErrNone.
    VVErr setOperand(const VVValue& value);

    VVSymbol getOperator() const noexcept { return mOperator; }
    double getOperand() const noexcept { return operand(); }

    /// The operation names in table order (index < kOperationCount; the
    /// empty view beyond).
    static std::string_view getOperationName(std::size_t index) noexcept;
    /// Whether the named operation has a signal form (takes a second input
    /// signal as its right-hand side); false for unknown names.
    static bool hasSignalForm(std::string_view name) noexcept;

private:
    using BinaryFunction = double (*)(double, double);
    using CalculateRoutine = VVErr (VVOperator::*)(const double&, double&, void*);
    using ProcessRoutine = VVErr (VVOperator::*)(VVAudioSignalArray*, VVAudioSignalArray*);

    /// One operation: its name and the routines it installs.
    struct Operation {
        std::string_view name;
        CalculateRoutine calculate;
        ProcessRoutine process;
        bool hasSignalForm;
    };
    /// The one table every lookup reads.
    static const Operation kOperations[kOperationCount];
    static const Operation* findOperation(std::string_view name) noexcept;
    /// A row of two arguments (operand form and signal form).
    template <BinaryFunction OperandApply, BinaryFunction SignalApply>
    static constexpr Operation binaryOperation(std::string_view name) noexcept;
    /// A row of one argument (operand form only; the operand is unused).
    template <BinaryFunction Apply>
    static constexpr Operation unaryOperation(std::string_view name) noexcept;

    /// y = Apply(x, operand).
    template <BinaryFunction Apply> VVErr calculateWithOperand(const double& x, double& y, void*);
    /// Operand form: output channel c = Apply(input channel c, operand) over
    /// the smaller channel count. Without an input signal the output is
    /// zeroed.
    template <BinaryFunction Apply>
    VVErr processWithOperand(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);
    /// The operand form for one input signal, the signal form otherwise
    /// (when a second signal is there).
    template <BinaryFunction OperandApply, BinaryFunction SignalApply>
    VVErr processWithOperandOrSignal(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);
    /// Signal form: output = Apply(first, second). A one-channel second
    /// signal pairs with every channel of the first (as far as the output's
    /// table reaches); otherwise channels pair by index and the output's
    /// channel count becomes the smaller count, clipped to its maximum.
    template <BinaryFunction Apply>
    VVErr processWithSignal(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);

    /// The operand, read atomically (it may be set while another thread
    /// processes).
    double operand() const noexcept {
        return std::atomic_ref<double>(const_cast<double&>(mOperand))
            .load(std::memory_order_relaxed);
    }

    VVSymbol mOperator; ///< "operator"
    /// "operand"; written only through setOperand, aligned for atomic access.
    alignas(std::atomic_ref<double>::required_alignment) double mOperand = 0.0;
};
