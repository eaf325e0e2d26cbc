/// A protocol unit with no transport, for suites and benchmarks that drive
/// the protocol base's entry points themselves: "Run" and "Stop" set whether
/// it runs, "Scan" and every Emit… operation do nothing and answer
/// kVVErrNone. Derive from it and override what a case needs to see.
#pragma once

#include "VVProtocol.h"

class VVSilentProtocol : public VVProtocol {
public:
    explicit VVSilentProtocol(const VVValue& arguments) : VVProtocol(arguments) {}
    VVErr Scan(const VVValue&, VVValue&) override { return kVVErrNone; }
    VVErr Run(const VVValue&, VVValue&) override {
        mRunning = true;
        return kVVErrNone;
    }
    VVErr Stop(const VVValue&, VVValue&) override {
        mRunning = false;
        return kVVErrNone;
    }
    VVErr EmitDiscoverRequest(VVSymbol, VVAddress, VVSymbol&, VVValue&, VVValue&,
                              VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitDiscoverAllRequest(VVSymbol, VVAddress, VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitGetRequest(VVSymbol, VVAddress, VVValue&, VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitSetRequest(VVSymbol, VVAddress, const VVValue&, VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitListenRequest(VVSymbol, VVAddress, bool, VVProtocolTryCount) override {
        return kVVErrNone;
    }
    VVErr EmitDiscoverAnswer(VVSymbol, VVAddress, VVSymbol&, VVValue&, VVValue&, VVErr) override {
        return kVVErrNone;
    }
    VVErr EmitDiscoverAllAnswer(VVSymbol, VVAddress, VVNode*, VVErr) override { return kVVErrNone; }
    VVErr EmitGetAnswer(VVSymbol, VVAddress, const VVValue&, VVErr) override { return kVVErrNone; }
    VVErr EmitListenAnswer(VVSymbol, VVAddress, const VVValue&, VVErr) override {
        return kVVErrNone;
    }
};
