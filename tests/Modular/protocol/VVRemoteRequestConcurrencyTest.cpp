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

class VVRemoteRequestConcurrencyTest : public VVProtocolFixture {
protected:
    VVErr command(const VVObject& data, double value) {
        VVValue out;
        return data.send(VVSymbol("Command"), VVValue(value), out);
    }
};

} // namespace

TEST_F(VVRemoteRequestConcurrencyTest, EntryPointsOnAProtocolThreadMeetHostChangesSafely) {
    place("/bank/p0");
    ASSERT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/bank:life"), true),
              kVVErrGeneric);
    std::atomic<bool> done{false};
    std::atomic<int> failedSets{0};
    std::atomic<int> protocolRounds{0};
    std::thread protocolThread([&] {
        const VVSymbol from("B");
        const VVValue value(0.5);
        while (!done.load()) {
            if (unit->ReceiveSetRequest(from, VVAddress("/bank/*"), value) != kVVErrNone)
                failedSets.fetch_add(1);
            (void)unit->ReceiveGetRequest(from, VVAddress("/bank/p0"));
            (void)unit->ReceiveDiscoverRequest(from, VVAddress("/bank"));
            protocolRounds.fetch_add(1);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const std::string address = "/bank/t" + std::to_string(i % 7);
        place(address.c_str());
        if (i % 3 == 0) {
            VVValue out;
            EXPECT_EQ(kVVErrNone, manager.send(VVSymbol(i % 2 ? "ProtocolRun" : "ProtocolStop"),
                                               VVValue(), out));
        }
        remove(address.c_str());
    }
    // Under load the protocol thread may not have run yet: let it finish one
    // round, so the value it sets is certain to be there.
    while (protocolRounds.load() == 0)
        std::this_thread::yield();
    done.store(true);
    protocolThread.join();
    EXPECT_EQ(failedSets.load(), 0) << "/bank/p0 is always there";
    EXPECT_EQ(describe(valueAt("/bank/p0")), "f0.500000");
}

TEST_F(VVRemoteRequestConcurrencyTest, AThreadedLoopbackDeliversWhileTheHostChangesTheNamespace) {
    const VVObject gain = place("/model/gain");
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("threaded"), VVValue(true)));
    const VVSymbol post("Post");
    VVValue out;
    ASSERT_EQ(
        unit->sendMessage(
            post, VVValue(VVSymbol("listen"), VVSymbol("B"), VVSymbol("/model:life"), true), out),
        kVVErrNone);
    ASSERT_EQ(unit->sendMessage(VVSymbol("Drain")), kVVErrNone); // listening from here on
    for (int i = 0; i < kRounds; ++i) {
        const double value = (i % 10) / 10.0;
        EXPECT_EQ(
            kVVErrNone,
            unit->sendMessage(
                post, VVValue(VVSymbol("set"), VVSymbol("B"), VVSymbol("/model/*"), value), out));
        EXPECT_EQ(kVVErrNone,
                  unit->sendMessage(
                      post, VVValue(VVSymbol("get"), VVSymbol("B"), VVSymbol("/model/gain")), out));
        const std::string address = "/model/t" + std::to_string(i % 5);
        place(address.c_str());
        remove(address.c_str());
    }
    EXPECT_EQ(
        kVVErrNone,
        unit->sendMessage(
            post, VVValue(VVSymbol("set"), VVSymbol("B"), VVSymbol("/model/gain"), 0.5), out));
    ASSERT_EQ(unit->sendMessage(VVSymbol("Drain")), kVVErrNone);
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("threaded"), VVValue(false)));
    EXPECT_EQ(describe(valueAt("/model/gain")), "f0.500000");
    // Every node the host made and removed was reported: made, then deleted.
    std::size_t made = 0, deleted = 0;
    for (const std::string& line : traffic()) {
        made += line.find(":life 0 Data") != std::string::npos;
        deleted += line.find(":life 0 delete") != std::string::npos;
    }
    EXPECT_EQ(made, static_cast<std::size_t>(kRounds));
    EXPECT_EQ(deleted, static_cast<std::size_t>(kRounds));
}

TEST_F(VVRemoteRequestConcurrencyTest, ListenersComeAndGoWhileTheProtocolThreadChangesTheValue) {
    const VVObject gain = place("/model/gain");
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("threaded"), VVValue(true)));
    const VVSymbol post("Post");
    VVValue out;
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(kVVErrNone, unit->sendMessage(post,
                                                VVValue(VVSymbol("set"), VVSymbol("B"),
                                                        VVSymbol("/model/gain"), (i % 7) / 7.0),
                                                out));
        // Listening is asked on the host's thread, between the deliveries.
        EXPECT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/model/gain"), i % 2 == 0),
                  kVVErrGeneric);
    }
    ASSERT_EQ(unit->sendMessage(VVSymbol("Drain")), kVVErrNone);
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("threaded"), VVValue(false)));
    // The last request (i = kRounds - 1, odd) stopped listening.
    clearTraffic();
    EXPECT_EQ(kVVErrNone, command(gain, 0.5));
    EXPECT_TRUE(traffic().empty());
}
