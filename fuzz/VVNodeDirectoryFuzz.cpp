// Runs the input as commands on a node directory whose observers run further
// commands while they are told of a change: creation, removal and renaming
// from inside notifications, nested a few levels deep. Each command is two
// bytes (what, and whom) over a small alphabet of addresses and names, so
// that short inputs reach every interplay. After every command the tree, the
// index, the count and the aliases must agree; the sanitizers catch any use
// of a freed node.

#include "VVAddress.h"
#include "VVAddressItem.h"
#include "VVCallback.h"
#include "VVFoundation.h"
#include "VVFuzzRequire.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVValue.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>

namespace {

constexpr std::array<const char*, 12> kAddresses{
    "/a",   "/a/b",   "/a/b/c", "/a/z",   "/a/b.1", "/p",
    "/p/q", "/p/q/r", "/x/a/b", "/a/b/x", "/al",    "/p/al",
};
constexpr std::array<const char*, 6> kNames{"a", "b", "z", "q", "b.1", "c"};
constexpr std::array<const char*, 3> kObserved{"/", "/a", "/p"};
constexpr unsigned kMaxNesting = 3;
constexpr unsigned kMaxCommands = 1024;
/// Beyond this the checks after each command would dominate the run time.
constexpr std::size_t kMaxNodes = 48;

void silence(const char*) {}

bool hasObject(VVNode* node, void*) {
    return node->getObject().valid();
}

struct Session;

/// One observer: when told, it runs its script (a slice of the input).
struct Script {
    Session* session = nullptr;
    std::size_t begin = 0;
    std::size_t length = 0;
    VVObject observer;
};

struct Session {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::unique_ptr<VVNodeDirectory> directory;
    std::deque<Script> scripts;
    unsigned nesting = 0;
    unsigned commands = 0;

    void check() const {
        if (!directory->isConsistent())
            std::abort(); // tree, index and aliases disagree
    }
    void run(std::size_t begin, std::size_t length);
    void command(std::uint8_t what, std::uint8_t whom, std::size_t next);
};

VVErr onNotify(const VVValue& baton, const VVValue& data) {
    auto* script = static_cast<Script*>(baton[0].pointer());
    if (data.size() < 4)
        std::abort(); // every notification carries four elements
    // The node of a notification is alive while it is told: read it.
    if (auto* node = static_cast<VVNode*>(data[1].pointer())) {
        VVAddress address;
        if (node->getAddress(address) != kVVErrNone)
            std::abort(); // a node that is told knows its address
        (void)node->getObject().valid();
    }
    Session& session = *script->session;
    if (session.nesting < kMaxNesting) {
        ++session.nesting;
        session.run(script->begin, script->length);
        --session.nesting;
    }
    return kVVErrNone;
}

VVObject makeObserver(Script& script) {
    VVObject callback{VVSymbol("callback")};
    VVFuzzRequire(callback.instance()->setAttributeValue(
        kVVSym_function, VVValue(reinterpret_cast<void*>(&onNotify))));
    VVFuzzRequire(
        callback.instance()->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&script))));
    return callback;
}

VVNode* nodeAt(const VVNodeDirectory& directory, std::uint8_t whom) {
    VVNode* node = nullptr;
    return directory.getVVNode(VVAddress(kAddresses[whom % kAddresses.size()]), &node) == kVVErrNone
               ? node
               : nullptr;
}

void Session::run(std::size_t begin, std::size_t length) {
    const std::size_t end = std::min(begin + length, size);
    for (std::size_t i = begin; i + 1 < end && commands < kMaxCommands; i += 2) {
        ++commands;
        command(data[i], data[i + 1], i + 2);
        check();
    }
}

void Session::command(std::uint8_t what, std::uint8_t whom, std::size_t next) {
    VVNodeDirectory& d = *directory;
    const VVAddress address(kAddresses[whom % kAddresses.size()]);
    switch (what % 11) {
    case 0: // register with an object, or as a placeholder
    case 1: {
        if (d.getNodeCount() >= kMaxNodes)
            break;
        VVNode* node = nullptr;
        bool generated = false;
        const VVObject object = what % 11 == 0 ? VVObject(VVSymbol("callback")) : VVObject();
        if (d.VVNodeCreate(address, object, nullptr, &node, &generated) == kVVErrNone &&
            node == nullptr)
            std::abort(); // success answers the node
        break;
    }
    case 2:
    case 3:
        (void)d.VVNodeRemove(address);
        break;
    case 4: // rename
        if (VVNode* node = nodeAt(d, whom)) {
            VVAddress name(kNames[(whom >> 4) % kNames.size()]);
            VVSymbol instance;
            bool generated = false;
            (void)node->setNameInstance(name, instance, &generated);
        }
        break;
    case 5:
        (void)d.AliasCreate(VVAddress(kAddresses[10 + (whom >> 7)]), address);
        break;
    case 6:
        (void)d.AliasRemove(VVAddress(kAddresses[10 + (whom >> 7)]));
        break;
    case 7: { // an observer whose script is the next few commands of the input
        if (scripts.size() >= 16)
            break;
        Script& script = scripts.emplace_back();
        script.session = this;
        script.begin = next;
        script.length = 2 * (1 + (whom >> 5));
        script.observer = makeObserver(script);
        (void)d.addObserverForNotifications(VVAddress(kObserved[whom % kObserved.size()]),
                                            script.observer,
                                            static_cast<signed char>((whom >> 3) % 4) - 1);
        break;
    }
    case 8:
        if (!scripts.empty())
            (void)d.removeObserverForNotifications(VVAddress(kObserved[whom % kObserved.size()]),
                                                   scripts[whom % scripts.size()].observer);
        break;
    case 9: { // searches below a node
        VVList start;
        VVList found;
        VVNode* first = nullptr;
        if (d.Lookup(address, start, &first) == kVVErrNone) {
            (void)d.LookFor(&start, &hasObject, nullptr, found, &first, whom % 3, nullptr);
            bool there = false;
            (void)d.IsThere(&start, &hasObject, nullptr, &there, &first);
        }
        VVAddressItem item;
        (void)d.fillAddressItem(&item, address);
        break;
    }
    case 10:
        // init from inside a delivery is ruled out by the directory's contract.
        if (nesting == 0 && whom % 8 == 0)
            (void)d.init();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VVSetLogSink(&silence);
    VVFoundationInit(nullptr, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session session;
    session.data = data;
    session.size = size;
    session.directory = std::make_unique<VVNodeDirectory>(VVSymbol("fuzz"));
    session.check();
    session.run(0, size);
    // Destruction tells every observer again; their scripts no longer run.
    session.nesting = kMaxNesting;
    session.directory.reset();
    return 0;
}
