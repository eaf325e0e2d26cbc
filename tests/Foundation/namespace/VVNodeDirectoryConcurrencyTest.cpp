// Observers added and removed on other threads while one thread changes the
// tree and the directory delivers notifications; deliveries on other threads
// while the tree thread creates and removes aliases.
#include "VVNodeDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VVNodeTestSupport.h"

using namespace vvtest;

namespace {

std::atomic<int> sDelivered{0};

VVErr countDelivery(const VVValue&, const VVValue& data) {
    if (data.size() == 4)
        sDelivered.fetch_add(1, std::memory_order_relaxed);
    return kVVErrNone;
}

VVObject countingObserver() {
    VVObject callback{VVSymbol("callback")};
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                              kVVSym_function, VVValue(reinterpret_cast<void*>(&countDelivery))));
    return callback;
}

TEST(VVNodeDirectoryConcurrencyTest, ObserversChangeOnOtherThreadsDuringDeliveries) {
    VVNodeDirectory directory{VVSymbol("app")};
    const VVAddress observed[] = {VVAddress("/a"), VVAddress("/a/*"), kVVAdrsRoot,
                                  VVAddress("/a/n3")};
    std::atomic<bool> done{false};
    std::atomic<int> registered{0};

    std::vector<std::thread> watchers;
    for (int t = 0; t < 3; ++t)
        watchers.emplace_back([&, t] {
            const VVObject observer = countingObserver();
            int round = 0;
            while (!done.load(std::memory_order_acquire)) {
                const VVAddress& address = observed[(round + t) % 4];
                EXPECT_EQ(kVVErrNone,
                          directory.addObserverForNotifications(
                              address, observer, static_cast<signed char>(round % 3 - 1)));
                EXPECT_EQ(kVVErrNone, directory.removeObserverForNotifications(address, observer));
                EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(address, observer, -1));
                if (round++ == 0)
                    registered.fetch_add(1, std::memory_order_release);
            }
            for (const VVAddress& address : observed)
                while (directory.removeObserverForNotifications(address, observer) == kVVErrNone) {
                }
        });

    // Under load a watcher may start late: wait until each has one lasting
    // registration, so some deliveries are certain to happen.
    while (registered.load(std::memory_order_acquire) < 3)
        std::this_thread::yield();
    // The tree itself changes on one thread only, as callers serialise it.
    for (int i = 0; i < 2000; ++i) {
        const std::string text = "/a/n" + std::to_string(i % 7) + "/leaf";
        create(directory, text.c_str());
        if (i % 3 == 0) {
            EXPECT_EQ(kVVErrNone, directory.VVNodeRemove(VVAddress(text.c_str())));
        }
    }
    done.store(true, std::memory_order_release);
    for (std::thread& watcher : watchers)
        watcher.join();

    EXPECT_GT(sDelivered.load(), 0);
    // Every registration was removed: nobody is told any more.
    EXPECT_EQ(directory.notifyObservers(VVAddress("/a"), directory.getRoot(), kVVAddressCreated),
              kVVErrGeneric);
}

TEST(VVNodeDirectoryConcurrencyTest, DeliveriesOnOtherThreadsWhileAliasesComeAndGo) {
    VVNodeDirectory directory{VVSymbol("app")};
    VVNode* target = create(directory, "/a/b", VVObject(VVSymbol("callback")));
    ASSERT_NE(target, nullptr);
    const VVObject observer = countingObserver();
    // Observed through an alias: every delivery reads the alias list.
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/al3/x"), observer, -1));
    sDelivered.store(0);
    std::atomic<bool> done{false};

    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t)
        senders.emplace_back([&] {
            while (!done.load(std::memory_order_acquire))
                // kVVErrGeneric while no observer matches: the watchers come and go.
                (void)directory.notifyObservers(VVAddress("/a/b/x"), target, kVVAddressCreated);
        });

    // Aliases change on the tree thread only; enough of them to make the list grow.
    for (int i = 0; i < 3000; ++i) {
        const std::string alias = "/al" + std::to_string(i % 16);
        if ((i / 16) % 2 == 0)
            EXPECT_EQ(kVVErrNone,
                      directory.AliasCreate(VVAddress(alias.c_str()), VVAddress("/a/b")));
        else
            EXPECT_EQ(kVVErrNone, directory.AliasRemove(VVAddress(alias.c_str())));
    }
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al3"), VVAddress("/a/b")), kVVErrNone);
    const int before = sDelivered.load();
    while (sDelivered.load() == before) // one more delivery through the alias
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_TRUE(directory.isConsistent());
}

} // namespace
