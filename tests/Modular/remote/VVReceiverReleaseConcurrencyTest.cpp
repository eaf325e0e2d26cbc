// Receivers released on the host's thread while another thread (as a clock
// or a protocol would) keeps changing the parameter they observe: once the
// release has returned, no report reaches the owner's callbacks.
#include "VVReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "VVRemoteTestSupport.h"

namespace {

const VVSymbol kLevel("level");

/// A test class "Level" whose attribute "level" may be set from any thread:
/// the value is guarded, and its observers are told outside the guard.
class VVLevel : public VVObjectBase {
public:
    explicit VVLevel(const VVValue& arguments) : VVObjectBase(arguments) {
        registerAttribute(kLevel, kVVDataTypeValue, nullptr, &VVLevel::getLevel,
                          &VVLevel::setLevel);
        findAttribute(kLevel, &mRecord);
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new VVLevel(arguments); }

private:
    VVErr getLevel(VVValue& value) {
        const std::scoped_lock lock(mMutex);
        value = mLevel;
        return kVVErrNone;
    }
    VVErr setLevel(const VVValue& value) {
        {
            const std::scoped_lock lock(mMutex);
            mLevel = value;
        }
        return mRecord->sendNotification(kVVSym_notify, value);
    }
    std::mutex mMutex;
    VVValue mLevel{0.0};
    VVAttribute* mRecord = nullptr;
};

/// Counts reports; a report made after the owner let go is a fault.
struct Owner {
    std::atomic<bool> released{false};
    std::atomic<int> reports{0};
    std::atomic<int> late{0};
    static VVErr notified(const VVValue& baton, const VVValue&) {
        auto* self = static_cast<Owner*>(baton[0].pointer());
        self->reports.fetch_add(1);
        if (self->released.load())
            self->late.fetch_add(1);
        return kVVErrNone;
    }
};

class VVReceiverReleaseConcurrencyTest : public VVRemoteTest {};

TEST_F(VVReceiverReleaseConcurrencyTest, NoReportAfterTheRelease) {
    (void)VVClassRegister(VVSymbol("Level"), "test", &VVLevel::instantiate); // once per process
    VVObject level{VVSymbol("Level")};
    registerAt("/level", level);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        double next = 1.0;
        while (!stop.load())
            (void)level.instance()->setAttributeValue(kLevel, VVValue(next++)); // always accepted
    });
    int late = 0;
    int reports = 0;
    for (int round = 0; round < 200; ++round) {
        Owner owner;
        VVObject callback = makeCallback(&Owner::notified, &owner);
        {
            VVObject receiver(kVVSym_Receiver, VVValue(VVObject(), callback));
            EXPECT_EQ(setAddress(receiver, "/level:level"), kVVErrNone);
            std::this_thread::yield();
        }
        owner.released.store(true);
        std::this_thread::yield();
        late += owner.late.load();
        reports += owner.reports.load();
        callback = VVObject();
    }
    stop.store(true);
    changer.join();
    EXPECT_EQ(late, 0);
    EXPECT_GT(reports, 0);
}

} // namespace
