/// The registered class "callback": an object that calls a plain function
/// with its baton and the value of the message it answers (by default
/// "notify"). This is how every layer hands results back to plain functions:
/// function(baton, data).
#pragma once

#include <memory>

#include "VVBase.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

/// The function a callback calls: the callback's baton first, the notified
/// data second; its answer is the answer of the message.
using VVCallbackFunction = VVErr (*)(const VVValue& baton, const VVValue& data);

/// Attributes (all hidden): "function" (pointer: set it with one pointer
/// element holding a VVCallbackFunction), "baton" (value), "notification"
/// (symbol: the name of the message it answers). Configure it before it is
/// shared; notifications may then come from any thread.
class VVCallback : public VVObjectBase {
public:
    /// Registers "callback" with the tag "system".
    static VVErr registerClass();
    /// A new callback constructed with the arguments.
    static VVObjectBase* instantiate(VVSymbol name, VVValue arguments);

    explicit VVCallback(const VVValue& arguments);
    ~VVCallback() override;

    /// Calls function(baton, data) and answers its code; kVVErrGeneric when
    /// no function is set. output is not touched. The function may release
    /// the callback's last handle: the callback and its baton last until the
    /// call ends.
    VVErr notify(const VVValue& data, VVValue& output);
    /// The baton becomes a copy of value. kVVErrNone.
    VVErr setBaton(const VVValue& value);
    /// Renames the message the callback answers: value must be one symbol,
    /// else kVVErrGeneric and nothing changes. The old name then answers
    /// kVVErrMessageNotFound.
    VVErr setNotification(const VVValue& value);

    /// The name of the message the callback answers.
    VVSymbol getNotification() const noexcept { return mNotification; }
    /// The baton; an empty value until one is set.
    const VVValue& getBaton() const noexcept;
    VVCallbackFunction getFunction() const noexcept;

protected:
    /// notify for a derived class that holds a self reference already (its
    /// own VVSelfReference): the same call without a second guard.
    VVErr callFunction(const VVValue& data) {
        // POSIX makes the round trip between data and function pointers exact.
        const auto function = reinterpret_cast<VVCallbackFunction>(mFunction);
        return function ? function(getBaton(), data) : kVVErrGeneric;
    }

private:
    /// The getter of "baton".
    VVErr readBaton(VVValue& value);

    void* mFunction = nullptr; ///< a VVCallbackFunction, kept as the attribute's pointer
    /// Made by the first baton set: most callbacks (every data object among
    /// them) never have one.
    std::unique_ptr<VVValue> mBaton;
    VVSymbol mNotification;
};
