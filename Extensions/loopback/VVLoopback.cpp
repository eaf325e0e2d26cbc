/// A protocol unit without network, built once per protocol name
/// (VV_PROTOCOL_NAME: "Loopback" and "Loopback2").
///
/// - Capabilities get, set, listen, discover and discoverAll are true;
///   "SetCapabilities" [five booleans] changes them.
/// - Per-application parameters "host" (symbol), "port" (int32) and "label"
///   (value), each an attribute addressing the selected application.
/// - "Run" sets running, unless "failRun" is on (then kVVErrGeneric and
///   nothing changes); "Stop" clears it; "Stop" [name] and "Scan" only
///   record, in "calls".
/// - Every request and answer emitted is appended to "traffic" as one line of
///   text (symbol), "<operation> <to> <address> ..." (see below), and, while
///   "monitor" is on, reported as activity out; "TrafficClear" empties it.
/// - "mode" "record" (the default) answers every request with kVVErrNone and
///   empty results. "script" answers requests from the tables loaded by
///   "ScriptDiscover" [address, type, child count, children..., attribute
///   names...], "ScriptGet" [address, value...], "ScriptSet" [address, code]
///   and "ScriptListen" [address, code] (an address with no row answers
///   kVVErrValueNotFound); "ScriptClear" empties them. "loop" feeds the
///   requests addressed to "loopPeer" back into this unit's own entry points
///   with that peer as sender, and fills the results of the request under
///   way with the answer it emits meanwhile; synchronous, no thread.
/// - "Post" [kind, from, address, rest...] delivers a request from the peer
///   "from" to the entry point of its kind: "set" (rest: the value), "get",
///   "discover", "discoverAll", "listen" (rest: enable), "listenAnswer"
///   (rest: the value); kVVErrGeneric for an unknown kind. While "threaded"
///   is on, posts are queued and a thread of the unit delivers them in order
///   ("Drain" waits until the queue is empty); otherwise they are delivered
///   at once and "Post" answers the entry point's code.
/// Threads: the traffic, the calls and the tables have one lock, held only
/// while they change or are read, so entry points may come from any thread.
/// The delivery thread ends when "threaded" is cleared or the unit is
/// destroyed, after the delivery under way.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVNode.h"
#include "VVProtocol.h"
#include "VVString.h"
#include "VVValue.h"

namespace {

struct Names {
    VVSymbol parameterNames{"parameterNames"};
    VVSymbol host{"host"};
    VVSymbol port{"port"};
    VVSymbol label{"label"};
    VVSymbol traffic{"traffic"};
    VVSymbol calls{"calls"};
    VVSymbol loopPeer{"loopPeer"};
    VVSymbol failRun{"failRun"};
    VVSymbol threaded{"threaded"};
    VVSymbol set{"set"};
    VVSymbol get{"get"};
    VVSymbol discover{"discover"};
    VVSymbol discoverAll{"discoverAll"};
    VVSymbol listen{"listen"};
    VVSymbol listenAnswer{"listenAnswer"};
    VVSymbol record{"record"};
    VVSymbol loop{"loop"};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

std::string textOf(VVErr err) {
    return std::to_string(static_cast<int>(err));
}

/// The results a request under way waits for in loop mode.
struct Pending {
    VVSymbol* type = nullptr;
    VVValue* children = nullptr;
    VVValue* attributes = nullptr;
    VVValue* value = nullptr;
    VVErr err = kVVErrNone;
    bool answered = false;
};

class VVLoopback final : public VVProtocol {
public:
    explicit VVLoopback(const VVValue& arguments) : VVProtocol(arguments) {
        mName = VVSymbol(VV_PROTOCOL_NAME);
        mVersion = VVSymbol("0.1");
        mAuthor = VVSymbol("Zelmio");
        mGet = mSet = mListen = mDiscover = mDiscoverAll = true;
        const Names& n = names();
        mParameterNames = VVValue(n.host, n.port, n.label);
        mMode = n.record;
        checkSetUp(registerAttribute(n.parameterNames, kVVDataTypeValue, nullptr,
                                     &VVLoopback::getParameterNames));
        checkSetUp(registerAttribute(n.host, kVVDataTypeValue, nullptr, &VVLoopback::getHost,
                                     &VVLoopback::setHost));
        checkSetUp(registerAttribute(n.port, kVVDataTypeValue, nullptr, &VVLoopback::getPort,
                                     &VVLoopback::setPort));
        checkSetUp(registerAttribute(n.label, kVVDataTypeValue, nullptr, &VVLoopback::getLabel,
                                     &VVLoopback::setLabel));
        checkSetUp(
            registerAttribute(n.traffic, kVVDataTypeValue, nullptr, &VVLoopback::getTraffic));
        checkSetUp(registerAttribute(n.calls, kVVDataTypeValue, nullptr, &VVLoopback::getCalls));
        checkSetUp(registerAttribute(kVVSym_mode, kVVDataTypeSymbol, &mMode));
        checkSetUp(registerAttribute(n.loopPeer, kVVDataTypeSymbol, &mLoopPeer));
        checkSetUp(registerAttribute(n.failRun, kVVDataTypeBoolean, &mFailRun));
        checkSetUp(registerAttribute(n.threaded, kVVDataTypeBoolean, nullptr,
                                     &VVLoopback::getThreaded, &VVLoopback::setThreaded));
        checkSetUp(registerMessage(VVSymbol("Post"), &VVLoopback::Post));
        checkSetUp(registerMessage(VVSymbol("Drain"), &VVLoopback::Drain));
        checkSetUp(registerMessage(VVSymbol("SetCapabilities"), &VVLoopback::SetCapabilities));
        checkSetUp(registerMessage(VVSymbol("TrafficClear"), &VVLoopback::TrafficClear));
        checkSetUp(registerMessage(VVSymbol("ScriptDiscover"), &VVLoopback::ScriptDiscover));
        checkSetUp(registerMessage(VVSymbol("ScriptGet"), &VVLoopback::ScriptGet));
        checkSetUp(registerMessage(VVSymbol("ScriptSet"), &VVLoopback::ScriptSet));
        checkSetUp(registerMessage(VVSymbol("ScriptListen"), &VVLoopback::ScriptListen));
        checkSetUp(registerMessage(VVSymbol("ScriptClear"), &VVLoopback::ScriptClear));
    }

    ~VVLoopback() override { stopThread(); }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVLoopback(arguments);
    }

    //==========================================================================
    // Running.

    VVErr Scan(const VVValue&, VVValue&) override {
        noteCall("Scan");
        return kVVErrNone;
    }
    VVErr Run(const VVValue&, VVValue&) override {
        if (mFailRun) {
            noteCall("Run refused");
            return kVVErrGeneric;
        }
        mRunning = true;
        noteCall("Run");
        return kVVErrNone;
    }
    VVErr Stop(const VVValue& input, VVValue&) override {
        if (!input.empty()) {
            noteCall("Stop " + VVValueText(input, false));
            return kVVErrNone;
        }
        mRunning = false;
        noteCall("Stop");
        return kVVErrNone;
    }

    //==========================================================================
    // Requests.

    VVErr EmitDiscoverRequest(VVSymbol to, VVAddress address, VVSymbol& type, VVValue& children,
                              VVValue& attributes, VVProtocolTryCount) override {
        note("DiscoverRequest " + std::string(to.c_str()) + " " + address.c_str());
        if (mMode == kVVSym_script)
            return scriptedDiscover(address, type, children, attributes);
        if (!isLooped(to))
            return kVVErrNone;
        Pending pending;
        pending.type = &type;
        pending.children = &children;
        pending.attributes = &attributes;
        return loopBack(pending, [&] { return ReceiveDiscoverRequest(to, address); });
    }
    VVErr EmitDiscoverAllRequest(VVSymbol to, VVAddress address, VVProtocolTryCount) override {
        note("DiscoverAllRequest " + std::string(to.c_str()) + " " + address.c_str());
        return kVVErrNone;
    }
    VVErr EmitGetRequest(VVSymbol to, VVAddress address, VVValue& value,
                         VVProtocolTryCount) override {
        note("GetRequest " + std::string(to.c_str()) + " " + address.c_str());
        if (mMode == kVVSym_script)
            return scripted(mScriptGet, address, value);
        if (!isLooped(to))
            return kVVErrNone;
        Pending pending;
        pending.value = &value;
        return loopBack(pending, [&] { return ReceiveGetRequest(to, address); });
    }
    VVErr EmitSetRequest(VVSymbol to, VVAddress address, const VVValue& value,
                         VVProtocolTryCount) override {
        note("SetRequest " + std::string(to.c_str()) + " " + address.c_str() + " " +
             VVValueText(value, false));
        if (mMode == kVVSym_script)
            return scriptedCode(mScriptSet, address);
        if (!isLooped(to))
            return kVVErrNone;
        return ReceiveSetRequest(to, address, value);
    }
    VVErr EmitListenRequest(VVSymbol to, VVAddress address, bool enable,
                            VVProtocolTryCount) override {
        note("ListenRequest " + std::string(to.c_str()) + " " + address.c_str() + " " +
             (enable ? "1" : "0"));
        if (mMode == kVVSym_script)
            return scriptedCode(mScriptListen, address);
        if (!isLooped(to))
            return kVVErrNone;
        return ReceiveListenRequest(to, address, enable);
    }

    //==========================================================================
    // Answers.

    VVErr EmitDiscoverAnswer(VVSymbol to, VVAddress address, VVSymbol& type, VVValue& children,
                             VVValue& attributes, VVErr err) override {
        note("DiscoverAnswer " + std::string(to.c_str()) + " " + address.c_str() + " " +
             textOf(err) + " " + type.c_str() + " [" + VVValueText(children, false) + "] [" +
             VVValueText(attributes, false) + "]");
        if (Pending* pending = mPending) {
            *pending->type = type;
            *pending->children = children;
            *pending->attributes = attributes;
            pending->err = err;
            pending->answered = true;
        }
        return kVVErrNone;
    }
    VVErr EmitDiscoverAllAnswer(VVSymbol to, VVAddress address, VVNode* node, VVErr err) override {
        std::string found = "null";
        if (node != nullptr) {
            VVAddress nodeAddress;
            (void)node->getAddress(nodeAddress); // always kVVErrNone
            found = nodeAddress.c_str();
        }
        note("DiscoverAllAnswer " + std::string(to.c_str()) + " " + address.c_str() + " " +
             textOf(err) + " " + found);
        return kVVErrNone;
    }
    VVErr EmitGetAnswer(VVSymbol to, VVAddress address, const VVValue& value, VVErr err) override {
        note("GetAnswer " + std::string(to.c_str()) + " " + address.c_str() + " " + textOf(err) +
             " " + VVValueText(value, false));
        if (Pending* pending = mPending) {
            *pending->value = value;
            pending->err = err;
            pending->answered = true;
        }
        return kVVErrNone;
    }
    VVErr EmitListenAnswer(VVSymbol to, VVAddress address, const VVValue& value,
                           VVErr err) override {
        note("ListenAnswer " + std::string(to.c_str()) + " " + address.c_str() + " " + textOf(err) +
             " " + VVValueText(value, false));
        // In loop mode the peer's report comes back as its listen answer.
        if (err == kVVErrNone && isLooped(to))
            (void)ReceiveListenAnswer(to, address, value);
        return kVVErrNone;
    }

private:
    //==========================================================================
    // Loop mode.

    bool isLooped(VVSymbol to) const { return mMode == names().loop && to == mLoopPeer; }

    /// Runs the entry point with pending as the request under way; answers
    /// the error of the answer it emitted, or the entry point's code when
    /// nothing was answered. Nested requests keep their own pending results.
    template <class EntryPoint> VVErr loopBack(Pending& pending, EntryPoint entryPoint) {
        Pending* outer = mPending;
        mPending = &pending;
        const VVErr err = entryPoint();
        mPending = outer;
        return pending.answered ? pending.err : err;
    }

    //==========================================================================
    // Script mode.

    VVErr scriptedDiscover(VVAddress address, VVSymbol& type, VVValue& children,
                           VVValue& attributes) {
        VVValue row;
        if (lockedLookup(mScriptDiscover, address, row) != kVVErrNone || row.empty())
            return kVVErrValueNotFound;
        type = row[0].symbol();
        const std::size_t count = row.size() > 1 ? row[1].as<std::uint32_t>() : 0;
        std::size_t i = 2;
        for (; i < row.size() && i < 2 + count; ++i)
            children.push_back(row[i]);
        for (; i < row.size(); ++i)
            attributes.push_back(row[i]);
        return kVVErrNone;
    }
    VVErr scripted(const VVHash& table, VVAddress address, VVValue& value) {
        return lockedLookup(table, address, value);
    }
    VVErr scriptedCode(const VVHash& table, VVAddress address) {
        VVValue row;
        if (lockedLookup(table, address, row) != kVVErrNone)
            return kVVErrValueNotFound;
        return row.empty() ? kVVErrNone : static_cast<VVErr>(row[0].as<std::int32_t>());
    }
    VVErr lockedLookup(const VVHash& table, VVAddress address, VVValue& value) {
        std::scoped_lock lock(mLogMutex);
        return table.lookup(VVSymbol(address), value);
    }
    /// [address, rest...] stores rest under the address in table.
    VVErr load(VVHash& table, const VVValue& input) {
        if (input.empty() || input[0].type() != kVVDataTypeSymbol)
            return kVVErrGeneric;
        VVValue rest;
        for (std::size_t i = 1; i < input.size(); ++i)
            rest.push_back(input[i]);
        const VVSymbol key(VVAddress(input[0].symbol().c_str()));
        std::scoped_lock lock(mLogMutex);
        (void)table.remove(key); // always kVVErrNone; an absent key is fine
        return table.append(key, rest);
    }
    VVErr ScriptDiscover(const VVValue& input, VVValue&) { return load(mScriptDiscover, input); }
    VVErr ScriptGet(const VVValue& input, VVValue&) { return load(mScriptGet, input); }
    VVErr ScriptSet(const VVValue& input, VVValue&) { return load(mScriptSet, input); }
    VVErr ScriptListen(const VVValue& input, VVValue&) { return load(mScriptListen, input); }
    VVErr ScriptClear() {
        std::scoped_lock lock(mLogMutex);
        for (VVHash* table : {&mScriptDiscover, &mScriptGet, &mScriptSet, &mScriptListen})
            (void)table->clear(); // always kVVErrNone
        return kVVErrNone;
    }

    //==========================================================================
    // Records.

    void note(const std::string& line) {
        const VVSymbol text(line.c_str());
        {
            std::scoped_lock lock(mLogMutex);
            mTraffic.push_back(text);
        }
        if (mMonitor)
            (void)MonitorOutMessage(VVValue(text));
    }
    void noteCall(const std::string& line) {
        std::scoped_lock lock(mLogMutex);
        mCalls.push_back(VVSymbol(line.c_str()));
    }
    VVErr getTraffic(VVValue& value) {
        std::scoped_lock lock(mLogMutex);
        value = mTraffic;
        return kVVErrNone;
    }
    VVErr getCalls(VVValue& value) {
        std::scoped_lock lock(mLogMutex);
        value = mCalls;
        return kVVErrNone;
    }
    VVErr TrafficClear() {
        std::scoped_lock lock(mLogMutex);
        mTraffic.clear();
        mCalls.clear();
        return kVVErrNone;
    }
    VVErr SetCapabilities(const VVValue& input, VVValue&) {
        if (input.size() != 5)
            return kVVErrWrongNumValues;
        bool* flags[] = {&mGet, &mSet, &mListen, &mDiscover, &mDiscoverAll};
        for (std::size_t i = 0; i < 5; ++i)
            *flags[i] = static_cast<bool>(input[i]);
        return kVVErrNone;
    }

    //==========================================================================
    // Parameters of the selected application.

    VVErr getParameterNames(VVValue& value) {
        value = mParameterNames;
        return kVVErrNone;
    }
    VVErr getHost(VVValue& value) { return getApplicationParameters(names().host, value); }
    VVErr getPort(VVValue& value) { return getApplicationParameters(names().port, value); }
    VVErr getLabel(VVValue& value) { return getApplicationParameters(names().label, value); }
    VVErr setHost(const VVValue& value) {
        return setApplicationParameters(names().host,
                                        VVValue(value.empty() ? kVVSymEmpty : value[0].symbol()));
    }
    VVErr setPort(const VVValue& value) {
        return setApplicationParameters(
            names().port, VVValue(value.empty() ? std::int32_t{0} : value[0].as<std::int32_t>()));
    }
    VVErr setLabel(const VVValue& value) { return setApplicationParameters(names().label, value); }

    //==========================================================================
    // Posted requests.

    VVErr deliver(const VVValue& post) {
        const Names& n = names();
        const VVSymbol kind = post[0].symbol();
        const VVSymbol from = post[1].symbol();
        const VVAddress address(post[2].symbol().c_str());
        VVValue rest;
        for (std::size_t i = 3; i < post.size(); ++i)
            rest.push_back(post[i]);
        if (kind == n.set)
            return ReceiveSetRequest(from, address, rest);
        if (kind == n.get)
            return ReceiveGetRequest(from, address);
        if (kind == n.discover)
            return ReceiveDiscoverRequest(from, address);
        if (kind == n.discoverAll)
            return ReceiveDiscoverAllRequest(from, address);
        if (kind == n.listen)
            return ReceiveListenRequest(from, address, !rest.empty() && static_cast<bool>(rest[0]));
        if (kind == n.listenAnswer)
            return ReceiveListenAnswer(from, address, rest);
        return kVVErrGeneric;
    }
    VVErr Post(const VVValue& input, VVValue&) {
        if (input.size() < 3 || input[0].type() != kVVDataTypeSymbol)
            return kVVErrGeneric;
        {
            std::unique_lock lock(mQueueMutex);
            if (mThread.joinable()) {
                mQueue.push_back(input);
                mQueueChanged.notify_all();
                return kVVErrNone;
            }
        }
        return deliver(input);
    }
    VVErr Drain() {
        std::unique_lock lock(mQueueMutex);
        mQueueChanged.wait(lock, [&] { return mQueue.empty() && !mDelivering; });
        return kVVErrNone;
    }
    void deliveryLoop() {
        std::unique_lock lock(mQueueMutex);
        for (;;) {
            mQueueChanged.wait(lock, [&] { return mStopping || !mQueue.empty(); });
            if (mStopping)
                return;
            const VVValue post = mQueue.front();
            mQueue.pop_front();
            mDelivering = true;
            lock.unlock();
            (void)deliver(post);
            lock.lock();
            mDelivering = false;
            mQueueChanged.notify_all();
        }
    }
    VVErr setThreaded(const VVValue& value) {
        const bool on = !value.empty() && static_cast<bool>(value[0]);
        if (!on) {
            stopThread();
            return kVVErrNone;
        }
        std::scoped_lock lock(mQueueMutex);
        if (!mThread.joinable()) {
            mStopping = false;
            mThread = std::thread(&VVLoopback::deliveryLoop, this);
        }
        return kVVErrNone;
    }
    VVErr getThreaded(VVValue& value) {
        std::scoped_lock lock(mQueueMutex);
        value = VVValue(mThread.joinable());
        return kVVErrNone;
    }
    void stopThread() {
        std::thread ending;
        {
            std::scoped_lock lock(mQueueMutex);
            mStopping = true;
            mQueueChanged.notify_all();
            ending = std::move(mThread);
        }
        if (ending.joinable())
            ending.join();
        std::scoped_lock lock(mQueueMutex);
        mQueue.clear();
    }

    std::mutex mQueueMutex;
    std::condition_variable mQueueChanged;
    std::deque<VVValue> mQueue;
    std::thread mThread;
    bool mStopping = false;
    bool mDelivering = false;

    VVSymbol mMode;
    VVSymbol mLoopPeer;
    bool mFailRun = false;
    /// The results the request under way waits for (loop mode).
    Pending* mPending = nullptr;
    std::mutex mLogMutex;
    VVValue mTraffic;
    VVValue mCalls;
    VVHash mScriptDiscover;
    VVHash mScriptGet;
    VVHash mScriptSet;
    VVHash mScriptListen;
};

} // namespace

extern "C" __attribute__((visibility("default"))) VVErr VV_PROTOCOL_ENTRY() {
    return VVClassRegister(VVSymbol(VV_PROTOCOL_NAME), "protocol", &VVLoopback::instantiate);
}
