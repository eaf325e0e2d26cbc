/// The functions the binding gives to "callback" objects, so that a modular
/// object's results reach an external as ordinary Pd method calls: the data
/// is converted to atoms and the external's method is called as (object,
/// selector, argc, argv).
///
/// Baton of the value callbacks: [object] calls the default method
/// ("return_value"); [object, method symbol] calls the method named by the
/// t_symbol* (nothing for a non-pointer, null or empty symbol); [object,
/// method symbol, flag] as the latter, and with a true flag a missing method
/// is skipped silently instead of being reported. Element 0 is a pointer
/// element holding the external's kit object (ZelmioKit.h).
///
/// Calls are made only on Pd's thread, only on a live kit object (one
/// eobj_free has not released), only through a method its class has.
///
/// Threads: any thread. On Pd's thread the call is made at once: kVVErrNone
/// when the method was called, kVVErrGeneric when no call was made. From any
/// other thread the data is copied into the binding's delivery queue, which
/// Pd's thread drains in the order of the calls; the callback never waits
/// for Pd and answers kVVErrNone once the delivery is queued (kVVErrGeneric
/// for an object that is not live). A queued delivery whose object is freed
/// before Pd's thread reaches it is dropped. No exception leaves them (it is
/// reported on the console).
#pragma once

#include "VVBase.h"
#include "VVValue.h"

/// "return_value" (or the baton's method) with the empty selector and the
/// data as atoms.
VVErr zelmio_callback_return_value(const VVValue& baton, const VVValue& data);
/// The same with the selector and atoms of the typed conversion.
VVErr zelmio_callback_return_value_typed(const VVValue& baton, const VVValue& data);
/// "return_address" with the data's one symbol as selector and no atoms;
/// any other data makes no call. Reads baton element 0 only.
VVErr zelmio_callback_return_address(const VVValue& baton, const VVValue& data);
/// "return_signal" with the empty selector and the data as atoms. Reads
/// baton element 0 only.
VVErr zelmio_callback_return_signal(const VVValue& baton, const VVValue& data);

extern "C" {
/// "return_value" on object with count float atoms (the values rounded to
/// 32 bits), selector "float" for one value and "list" for more; no call for
/// a count of 0 or null values. Threads as the callbacks above.
void zelmio_callback_return_ramped_value(void* object, unsigned int count, const double* values);
}
