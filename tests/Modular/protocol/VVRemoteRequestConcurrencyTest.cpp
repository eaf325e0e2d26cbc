// A protocol thread drives the entry points (sets through a wildcard,
// gets, discovery) while the host's thread creates and removes nodes under
// the same address, runs and stops the unit, and a directory listener
// reports every change through the unit. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "VVModularTestSupport.h"
#include "VVProtocolTestSupport.h"

namespace {

constexpr int kRounds = 300;

class VVRemoteRequestConcurrencyTest : public VVProtocolFixture {};

} // namespace

TEST_F(VVRemoteRequestConcurrencyTest, EntryPointsOnAProtocolThreadMeetHostChangesSafely) {
    place("/bank/p0");
    ASSERT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/bank:life"), true),
              kVVErrGeneric);
    std::atomic<bool> done{false};
    std::atomic<int> failedSets{0};
    std::thread protocolThread([&] {
        const VVSymbol from("B");
        const VVValue value(0.5);
        while (!done.load()) {
            if (unit->ReceiveSetRequest(from, VVAddress("/bank/*"), value) != kVVErrNone)
                failedSets.fetch_add(1);
            (void)unit->ReceiveGetRequest(from, VVAddress("/bank/p0"));
            (void)unit->ReceiveDiscoverRequest(from, VVAddress("/bank"));
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const std::string address = "/bank/t" + std::to_string(i % 7);
        place(address.c_str());
        if (i % 3 == 0) {
            VVValue out;
            manager.send(VVSymbol(i % 2 ? "ProtocolRun" : "ProtocolStop"), VVValue(), out);
        }
        remove(address.c_str());
    }
    done.store(true);
    protocolThread.join();
    EXPECT_EQ(failedSets.load(), 0) << "/bank/p0 is always there";
    EXPECT_EQ(describe(valueAt("/bank/p0")), "f0.500000");
}
