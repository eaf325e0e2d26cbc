// A protocol thread serves discover-all requests while the host registers and
// removes the node asked for: the unit reads every node it is handed (its
// address, in the Loopback's answer line) after the directory's lock is gone.
// Run under ThreadSanitizer and AddressSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "VVProtocolTestSupport.h"

namespace {

constexpr int kRounds = 2000;

using VVDiscoverAllConcurrencyTest = VVProtocolFixture;

} // namespace

TEST_F(VVDiscoverAllConcurrencyTest, AnsweredNodesOutliveTheHostsRemoval) {
    place("/bank/kept");
    std::atomic<bool> done{false};
    std::thread protocolThread([&] {
        const VVSymbol from("B");
        for (int i = 0; i < kRounds; ++i) {
            (void)unit->ReceiveDiscoverAllRequest(from, VVAddress("/bank/t"));
            (void)unit->ReceiveDiscoverAllRequest(from, VVAddress("/bank"));
        }
        done.store(true);
    });
    // The host changes the node for as long as the protocol thread asks.
    while (!done.load()) {
        place("/bank/t");
        remove("/bank/t");
    }
    protocolThread.join();
    // Each answer names the node it was handed, or none when it was absent.
    for (const std::string& line : traffic()) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(line == "DiscoverAllAnswer B /bank/t 0 /bank/t" ||
                    line == "DiscoverAllAnswer B /bank/t 1 null" ||
                    line == "DiscoverAllAnswer B /bank 0 /bank");
    }
}
