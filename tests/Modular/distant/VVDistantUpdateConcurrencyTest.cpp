// A protocol thread delivers a distant application's reports (nodes made and
// deleted, attribute values) while the host reads the same namespace: it
// retrieves the mirrors under "/", reads a mirror's cached value, or builds
// the namespace again. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VVDistantTestSupport.h"

namespace {

constexpr int kLifeReports = 4000;
constexpr int kNodesPerRound = 20;
constexpr int kAttributeReports = 20000;
constexpr int kBuilds = 40;

using VVDistantUpdateConcurrencyTest = VVDistantFixture;

/// The report of step i: rounds of kNodesPerRound creations of /n0 ... then
/// as many deletions, so every report applies to what the namespace holds.
struct LifeReport {
    std::string address;
    VVSymbol type;
};

LifeReport lifeReport(int i) {
    const int step = i % (2 * kNodesPerRound);
    const bool create = step < kNodesPerRound;
    const int node = create ? step : step - kNodesPerRound;
    return {"/n" + std::to_string(node) + ":life", create ? VVSymbol("Data") : VVSymbol("delete")};
}

} // namespace

TEST_F(VVDistantUpdateConcurrencyTest, LifeReportsOnAProtocolThreadMeetHostRetrievals) {
    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    std::thread protocolThread([&] {
        const VVSymbol from("B");
        for (int i = 0; i < kLifeReports; ++i) {
            const LifeReport report = lifeReport(i);
            // Accepted reports answer kVVErrGeneric; a refusal is answered back.
            if (unit->ReceiveListenAnswer(from, VVAddress(report.address.c_str()),
                                          VVValue(report.type)) != kVVErrGeneric)
                refused.fetch_add(1);
        }
        done.store(true);
    });
    std::size_t largest = 0;
    bool onlyMirrors = true;
    while (!done.load()) {
        VVValue retrieved;
        if (distant->sendMessage(VVSymbol("ObjectRetreive"), VVValue(VVSymbol("/*")), retrieved) !=
            kVVErrNone)
            continue; // nothing below the root at this moment
        largest = std::max(largest, retrieved.size());
        for (const VVElement& object : retrieved)
            onlyMirrors = onlyMirrors && object.type() == kVVDataTypeObject &&
                          VVObject(object.object()).name() == kVVSym_Mirror;
    }
    protocolThread.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_TRUE(onlyMirrors);
    EXPECT_LE(largest, static_cast<std::size_t>(kNodesPerRound));
    // The last round deleted every node it made.
    EXPECT_EQ(addresses(distant), (std::vector<std::string>{"/"}));
}

TEST_F(VVDistantUpdateConcurrencyTest, AttributeReportsMeetHostReadsOfAMirrorsCache) {
    // Without get, every attribute of the mirror is answered from its cache,
    // which only the reports fill.
    ASSERT_EQ(send(unit, "SetCapabilities", VVValue(false, true, true, true, true)), kVVErrNone);
    VVValue out;
    ASSERT_EQ(distant->sendMessage(VVSymbol("MirrorObjectInstantiate"),
                                   VVValue(VVSymbol("/m"), VVSymbol("Data")), out),
              kVVErrNone);
    ASSERT_EQ(out.size(), 1u);
    const VVObject mirror = static_cast<VVObject>(out[0]);
    ASSERT_TRUE(mirror.valid());

    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    std::thread protocolThread([&] {
        const VVSymbol from("B");
        const VVAddress address("/m:value");
        for (int i = 0; i < kAttributeReports; ++i)
            if (unit->ReceiveListenAnswer(from, address, VVValue(static_cast<double>(i))) !=
                kVVErrGeneric)
                refused.fetch_add(1);
        done.store(true);
    });
    // Reports arrive in order: a read never goes back, and once a value is
    // there the cache never answers "nothing" again.
    double last = -1;
    bool wentBack = false;
    bool lostValue = false;
    while (!done.load()) {
        VVValue value;
        const VVErr err = mirror.instance()->getAttributeValue(kVVSym_value, value);
        if (err != kVVErrNone || value.empty()) {
            lostValue = lostValue || last >= 0;
            continue;
        }
        const double read = value[0].as<double>();
        wentBack = wentBack || read < last;
        last = read;
    }
    protocolThread.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_FALSE(wentBack);
    EXPECT_FALSE(lostValue);
    VVValue value;
    ASSERT_EQ(mirror.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(value[0].as<double>(), kAttributeReports - 1);
}

TEST_F(VVDistantUpdateConcurrencyTest, LifeReportsMeetTheHostBuildingTheNamespace) {
    place("/model/gain");
    place("/model/mute");
    loop(); // B's discovery comes back as this process's own namespace
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    const std::vector<std::string> built = addresses(distant);
    ASSERT_EQ(built, addresses(local));

    std::atomic<bool> done{false};
    std::thread protocolThread([&] {
        const VVSymbol from("B");
        // A build may clear what a report made, so a later report may be
        // refused: only the namespace's soundness counts here.
        for (int i = 0; i < kLifeReports; ++i) {
            const LifeReport report = lifeReport(i);
            (void)unit->ReceiveListenAnswer(from, VVAddress(report.address.c_str()),
                                            VVValue(report.type));
        }
        done.store(true);
    });
    int builds = 0;
    while (!done.load() || builds < kBuilds) {
        EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
        ++builds;
    }
    protocolThread.join();
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    EXPECT_EQ(addresses(distant), built);
    EXPECT_TRUE(objectAt(distant, "/model/gain").valid());
}

TEST_F(VVDistantUpdateConcurrencyTest, AttributeReportsMeetTheHostClearingTheNamespace) {
    // Each build clears the namespace and frees the mirrors it dropped while
    // the protocol thread hands reports to whichever mirror it found.
    place("/model/gain");
    loop();
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    std::atomic<bool> done{false};
    std::thread protocolThread([&] {
        const VVSymbol from("B");
        const VVAddress address("/model/gain:value");
        for (int i = 0; i < kAttributeReports / 4; ++i)
            (void)unit->ReceiveListenAnswer(from, address, VVValue(static_cast<double>(i)));
        done.store(true);
    });
    int builds = 0;
    while (!done.load() || builds < kBuilds) {
        EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
        ++builds;
    }
    protocolThread.join();
    EXPECT_EQ(addresses(distant), addresses(local));
    EXPECT_EQ(objectAt(distant, "/model/gain").name(), kVVSym_Mirror);
}
