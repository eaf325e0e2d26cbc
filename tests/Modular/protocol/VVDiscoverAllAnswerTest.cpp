// What a discover-all answer hands the unit: a node it may read for the whole
// answer, with the subtree and the objects as they were when the request was
// served, also when the host removes the node before the unit reads it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VVProtocolTestSupport.h"
#include "VVSilentProtocol.h"

namespace {

/// A unit that, on a discover-all answer, first runs the test's hook (the
/// host acting at the worst moment), then records what it reads of the node:
/// its address, its object's class and its children's names.
class AnswerProbe final : public VVSilentProtocol {
public:
    explicit AnswerProbe(const VVValue& arguments) : VVSilentProtocol(arguments) {
        mName = VVSymbol("AnswerProbe");
        mDiscoverAll = true;
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new AnswerProbe(arguments);
    }
    VVErr EmitDiscoverAllAnswer(VVSymbol, VVAddress, VVNode* node, VVErr err) override {
        if (hook)
            hook();
        answer = std::to_string(static_cast<int>(err));
        if (node == nullptr) {
            answer += " null";
            return kVVErrNone;
        }
        directoryName = node->getNodeDirectory()->getName().c_str();
        VVAddress address;
        EXPECT_EQ(kVVErrNone, node->getAddress(address));
        answer += std::string(" ") + address.c_str() + " " + node->getObject().name().c_str();
        for (const VVNode* child : node->getChildNodes()) {
            answer += std::string(" ") + child->getName().c_str();
            if (child->getInstance() != kVVSymEmpty)
                answer += std::string(".") + child->getInstance().c_str();
        }
        return kVVErrNone;
    }

    std::function<void()> hook;
    std::string answer;
    std::string directoryName;
};

class VVDiscoverAllAnswerTest : public VVProtocolFixture {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR, &VVRegisterWidget);
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("AnswerProbe"), "protocol", &AnswerProbe::instantiate));
    }
    void SetUp() override {
        VVProtocolFixture::SetUp();
        VVValue out;
        ASSERT_EQ(
            manager.send(VVSymbol("ProtocolInstantiate"), VVValue(VVSymbol("AnswerProbe")), out),
            kVVErrNone);
        probe = dynamic_cast<AnswerProbe*>(out[0].object());
        ASSERT_NE(probe, nullptr);
        ASSERT_EQ(probe->sendMessage(VVSymbol("ApplicationRegister"), VVValue(VVSymbol("B")), out),
                  kVVErrNone);
        ASSERT_EQ(manager.send(VVSymbol("ProtocolRun"), VVValue(), out), kVVErrNone);
    }
    void TearDown() override {
        VVValue out;
        EXPECT_EQ(kVVErrNone,
                  manager.send(VVSymbol("ProtocolRelease"), VVValue(VVSymbol("AnswerProbe")), out));
        VVProtocolFixture::TearDown();
    }

    AnswerProbe* probe = nullptr;
};

struct AnswerCase {
    const char* requested;
    const char* removedBeforeReading; ///< nullptr: the host changes nothing
    const char* expected;
};

constexpr AnswerCase kAnswerCases[] = {
    {"/model", nullptr, "0 /model  gain box"},
    {"/model/gain", nullptr, "0 /model/gain Data"},
    {"/model/gain", "/model/gain", "0 /model/gain Data"},
    // The whole subtree goes; the answer still holds it as it was served.
    {"/model", "/model/gain", "0 /model  gain box"},
    {"/model/box", "/model/box", "0 /model/box Widget knob knob.1"},
    {"/nowhere", nullptr, "1 null"},
};

} // namespace

TEST_F(VVDiscoverAllAnswerTest, TheUnitReadsTheNodeAsServedWhateverTheHostRemovesMeanwhile) {
    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(std::string(c.requested) + " removing " +
                     (c.removedBeforeReading ? c.removedBeforeReading : "nothing"));
        const VVObject gain = place("/model/gain");
        const VVObject box = place("/model/box", "Widget");
        const VVObject knob = place("/model/box/knob");
        const VVObject knob1 = place("/model/box/knob");
        probe->hook = [&] {
            if (c.removedBeforeReading) {
                remove(c.removedBeforeReading);
                if (std::string(c.removedBeforeReading) == "/model/gain")
                    remove("/model/box");
            }
        };
        EXPECT_EQ(probe->ReceiveDiscoverAllRequest(VVSymbol("B"), VVAddress(c.requested)),
                  kVVErrNone);
        EXPECT_EQ(probe->answer, c.expected);
        probe->hook = nullptr;
        VVValue out;
        // The hook may have removed some of these already.
        (void)local->sendMessage(VVSymbol("ObjectUnregister"),
                                 VVValue(VVSymbol("/model/box/knob.1")), out);
        (void)local->sendMessage(VVSymbol("ObjectUnregister"), VVValue(VVSymbol("/model/box/knob")),
                                 out);
        (void)local->sendMessage(VVSymbol("ObjectUnregister"), VVValue(VVSymbol("/model/box")),
                                 out);
        (void)local->sendMessage(VVSymbol("ObjectUnregister"), VVValue(VVSymbol("/model/gain")),
                                 out);
        EXPECT_FALSE(local->getDirectory()->getRoot()->hasChildren());
    }
}

TEST_F(VVDiscoverAllAnswerTest, TheAnsweredNodeKeepsItsObjectAliveForTheAnswer) {
    // The node holds the object's last reference; the host's removal inside
    // the answer would free it, were the answer not holding one of its own.
    (void)place("/solo", "Widget");
    probe->hook = [&] { remove("/solo"); };
    ASSERT_EQ(probe->ReceiveDiscoverAllRequest(VVSymbol("B"), VVAddress("/solo")), kVVErrNone);
    EXPECT_EQ(probe->answer, "0 /solo Widget");
    EXPECT_EQ(probe->directoryName, local->getDirectory()->getName().c_str());
    VVNode* node = nullptr;
    EXPECT_NE(local->getDirectory()->getVVNode("/solo", &node), kVVErrNone);
}
