// Registration, renaming, retrieval and removal in one application's
// directory from several threads at once (as protocol and host threads do).
#include "VVApplication.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VVList.h"
#include "VVModularTestSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

// Four threads each make 150 rounds of edits on one application, and the directory is judged only
// after all have been joined. Two patterns mix in each round: a registration at an address every
// thread competes for, and a register, rename, send and remove cycle below a parent only that
// thread uses.
TEST(VVApplicationDirectoryConcurrencyTest, StaysConsistentUnderConcurrentEdits) {
    VVStartModularForTests(nullptr, &VVProbe::registerClasses);
    const VVObject manager(VVSymbol("ApplicationManager"));
    VVValue output;
    ASSERT_EQ(manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("L")), output),
              kVVErrNone);
    const VVObject app = static_cast<VVObject>(output[0]);
    auto* application = static_cast<VVApplication*>(app.instance());

    constexpr int kThreads = 4;
    constexpr int kRounds = 150;
    // The outer vector gets its full size here, so thread t appends only to its own entry and the
    // outer vector never reallocates. That is why no lock guards it.
    std::vector<std::vector<std::string>> sharedAddresses(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while the thread runs.
        // Everything else is captured by reference, so these locals must outlive the threads,
        // which the joins below ensure.
        threads.emplace_back([&, t] {
            const std::string own = "/t" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                VVValue out;
                // Everyone at one address: each registration gets its own instance.
                const VVObject kept = VVProbe::make("kept");
                // A failed registration is not reported here; it shows up later as a thread's list
                // shorter than 150.
                if (app.send(VVSymbol("ObjectRegister"), VVValue(VVSymbol("/shared/a"), kept),
                             out) == kVVErrNone)
                    sharedAddresses[t].push_back(out[0].symbol().c_str());
                // A short life of its own: register, rename, look up, remove.
                const VVObject passing = VVProbe::make("passing");
                EXPECT_EQ(kVVErrNone,
                          app.send(VVSymbol("ObjectRegister"),
                                   VVValue(VVSymbol((own + "/n").c_str()), passing), out));
                VVValue renamed;
                // Rename answers the new last part alone, not a path: thread 2 moves "/t2/n" to
                // "/t2/m" and gets "m". The later addresses are therefore put together from own
                // and renamed[0].
                EXPECT_EQ(kVVErrNone, app.send(VVSymbol("ObjectRename"),
                                               VVValue(passing, VVSymbol("m")), renamed));
                VVValue found;
                // Walks the children of "/shared" while other threads add to them. The number
                // found depends on timing, so only the answer code is checked.
                EXPECT_EQ(kVVErrNone, app.send(VVSymbol("ObjectRetreive"),
                                               VVValue(VVSymbol("/shared/*")), found));
                // Sent to this thread's own object: objects themselves are not
                // shared between threads, only the directory is.
                if (!renamed.empty()) {
                    EXPECT_EQ(kVVErrNone,
                              app.send(VVSymbol("ObjectSend"),
                                       VVValue(VVSymbol((own + "/" + renamed[0].symbol().c_str() +
                                                         ":priority")
                                                            .c_str()),
                                               1),
                                       out));
                }
                if (!renamed.empty()) {
                    EXPECT_EQ(kVVErrNone,
                              app.send(VVSymbol("ObjectUnregister"),
                                       VVValue(VVSymbol(
                                           (own + "/" + renamed[0].symbol().c_str()).c_str())),
                                       out));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // The set exposes an address handed out twice: each thread could still count 150, but the
    // union would fall below 4 * 150 = 600.
    std::set<std::string> unique;
    for (const auto& addresses : sharedAddresses) {
        EXPECT_EQ(addresses.size(), static_cast<std::size_t>(kRounds));
        unique.insert(addresses.begin(), addresses.end());
    }
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kRounds));

    VVNode* shared = nullptr;
    ASSERT_EQ(application->getDirectory()->getVVNode(VVAddress("/shared"), &shared), kVVErrNone);
    EXPECT_EQ(shared->getChildNodes().size(), static_cast<std::size_t>(kThreads * kRounds));
    for (int t = 0; t < kThreads; ++t) {
        VVNode* own = nullptr;
        EXPECT_EQ(application->getDirectory()->getVVNode(
                      VVAddress(("/t" + std::to_string(t)).c_str()), &own),
                  kVVErrGeneric); // every passing node removed, its emptied parent pruned
    }
    // The index holds the root, /shared and its children: nothing stray.
    EXPECT_EQ(application->getDirectory()->getNodeCount(),
              static_cast<std::size_t>(kThreads * kRounds + 2));
    EXPECT_EQ(kVVErrNone,
              manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("L")), output));
}
