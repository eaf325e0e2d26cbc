// Explorers that share a selection while one of them hears its directory's
// notifications on another thread: the selection's items and each
// explorer's results are changed from both threads at once.

#include "VVExplorer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "VVCallback.h"
#include "VVExplorerTestSupport.h"

namespace {

/// A "callback" that only counts what it receives, from any thread.
class VVCounter {
public:
    // The callback keeps the address of this counter as its baton, so the counter must stay where
    // it is for as long as an explorer may call. The atomic member already rules out copying it.
    VVCounter() : mCallback(VVSymbol("callback")) {
        VVObjectBase* callback = mCallback.instance();
        (void)callback->setAttributeValue(kVVSym_function,
                                          VVValue(reinterpret_cast<void*>(&VVCounter::count)));
        (void)callback->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(this)));
    }
    const VVObject& object() const { return mCallback; }
    // Atomic because reports can come from the changing thread and from the test's thread at the
    // same time.
    std::atomic<int> received{0};

private:
    // A static function, since the callback stores a plain function pointer; the counter is found
    // again through the baton.
    static VVErr count(const VVValue& baton, const VVValue&) {
        static_cast<VVCounter*>(baton[0].pointer())->received.fetch_add(1);
        return kVVErrNone;
    }
    VVObject mCallback;
};

// Both explorers get the namespace "threads", which is what makes them share one selection. The
// null pointer fills the place of the filter bank.
VVObject makeExplorer(const VVCounter& values, const VVCounter& flags, const char* address) {
    VVObject explorer(VVSymbol("Explorer"),
                      VVValue(values.object(), static_cast<void*>(nullptr), flags.object()));
    EXPECT_EQ(
        explorer.instance()->setAttributeValue(kVVSym_namespace, VVValue(VVSymbol("threads"))),
        kVVErrNone);
    EXPECT_EQ(explorer.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol(address))),
              kVVErrNone);
    return explorer;
}

TEST_F(VVExplorerTest, SharedSelectionsSurviveNotificationsFromAnotherThread) {
    VVValue output;
    ASSERT_EQ(
        manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("D")), output),
        kVVErrNone);
    const VVObject distant = static_cast<VVObject>(output[0]);
    // Stays usable only until D is released at the end of the test.
    VVNodeDirectory& other = *static_cast<VVApplication*>(distant.instance())->getDirectory();
    for (const char* address : {"/d/a.1", "/d/a.2", "/d/b"}) {
        VVNode* node = nullptr;
        bool renamed = false;
        ASSERT_EQ(
            other.VVNodeCreate(VVAddress(address), VVHolder::make(), nullptr, &node, &renamed),
            kVVErrNone);
    }
    // The listening explorer needs an existing node at its address, otherwise its Explore would be
    // refused.
    registerAt("/m");

    // The counters are declared before the explorers and therefore destroyed after them, so a late
    // report still finds its counter.
    VVCounter listened;
    VVCounter listenedFlags;
    VVCounter driven;
    VVCounter drivenFlags;
    const VVObject listening = makeExplorer(listened, listenedFlags, "/m");
    const VVObject driving = makeExplorer(driven, drivenFlags, "D:/d");
    // Both explorers have their results before the second thread starts, so the selection is in
    // use from the first round.
    ASSERT_EQ(listening.send(VVSymbol("Explore")), kVVErrNone);
    ASSERT_EQ(driving.send(VVSymbol("Explore")), kVVErrNone);

    constexpr int kRounds = 300;
    // The local directory is changed on this thread only; the other
    // explorer's directory and the messages stay on the test's thread.
    std::thread changer([&] {
        for (int round = 0; round < kRounds; ++round) {
            // Cycles through the instances 1 to 7. As 7 is odd, each instance meets even and odd
            // rounds in turn: round 0 creates /m/n.1 and leaves it, round 7 comes back to that
            // address and removes it if its creation succeeds.
            const std::string address = "/m/n." + std::to_string(round % 7 + 1);
            VVNode* node = nullptr;
            bool renamed = false;
            if (directory().VVNodeCreate(VVAddress(address.c_str()), VVHolder::make(), nullptr,
                                         &node, &renamed) == kVVErrNone &&
                round % 2 == 1)
                (void)directory().VVNodeRemove(VVAddress(address.c_str()));
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        VVValue ignored;
        // Of the 300 rounds 75 go to each branch, so selecting, toggling, deselecting and
        // refreshing all meet changes from the other thread.
        switch (round % 4) {
        case 0:
            EXPECT_EQ(driving.send(VVSymbol("SelectAll"), VVValue(), ignored), kVVErrNone);
            break;
        case 1:
            EXPECT_EQ(driving.send(VVSymbol("Select"), VVValue(VVSymbol("a.1")), ignored),
                      kVVErrNone);
            break;
        case 2:
            EXPECT_EQ(driving.send(VVSymbol("SelectNone"), VVValue(), ignored), kVVErrNone);
            break;
        default:
            EXPECT_EQ(listening.send(VVSymbol("SelectionRefresh")), kVVErrNone);
            EXPECT_EQ(driving.send(VVSymbol("Explore")), kVVErrNone);
            break;
        }
    }
    // Waits until no more notifications can come from the other thread; only then are the counts
    // final.
    changer.join();
    // The first Explore accounts for one list, so more than one means that changes made by the
    // thread were heard.
    EXPECT_GT(listened.received.load(), 1);
    // Every change of the selection made the listening explorer report.
    EXPECT_GE(listenedFlags.received.load(), kRounds);
    // The driving explorer is still alive here, so it loses its application first and is destroyed
    // afterwards.
    ASSERT_EQ(manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("D")), output),
              kVVErrNone);
}

} // namespace
