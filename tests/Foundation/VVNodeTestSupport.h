/// Test helpers of the namespace suites: the foundation started once per
/// executable, "callback" observers that record the notifications a node
/// directory sends them, and short ways to register and read nodes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVLogCapture.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVValue.h"

namespace vvtest {

/// Starts the foundation (quietly) before the first test of the executable.
class FoundationStarted : public ::testing::Environment {
public:
    void SetUp() override {
        VVLogCapture quiet;
        VVStartFoundationForTests();
    }
};
inline const auto* const kFoundationStarted =
    ::testing::AddGlobalTestEnvironment(new FoundationStarted);

/// One notification as an observer received it.
struct Note {
    std::string address;
    VVNode* node = nullptr;
    int flag = -1;
    VVObjectBase* observer = nullptr;
    std::size_t elementCount = 0;
};

/// What one observer has received; onNote, when set, runs inside the
/// delivery after the note is recorded.
struct Recorder {
    std::vector<Note> notes;
    std::function<void(const Note&)> onNote;

    std::vector<std::string> addresses() const {
        std::vector<std::string> texts;
        for (const Note& note : notes)
            texts.push_back(note.address);
        return texts;
    }
    /// "+/a" for a creation, "-/a" for a destruction.
    std::vector<std::string> events() const {
        std::vector<std::string> texts;
        for (const Note& note : notes)
            texts.push_back((note.flag == kVVAddressCreated ? "+" : "-") + note.address);
        return texts;
    }
};

inline VVErr recordNote(const VVValue& baton, const VVValue& data) {
    auto* recorder = static_cast<Recorder*>(baton[0].pointer());
    Note note;
    note.elementCount = data.size();
    if (data.size() >= 4) {
        note.address = data[0].symbol().c_str();
        note.node = static_cast<VVNode*>(data[1].pointer());
        note.flag = data[2].as<int>();
        note.observer = data[3].object();
    }
    recorder->notes.push_back(note);
    // A copy: a handler that changes the tree adds notes (nested) meanwhile.
    if (recorder->onNote)
        recorder->onNote(note);
    return kVVErrNone;
}

/// A "callback" object that records into recorder.
inline VVObject makeObserver(Recorder& recorder) {
    VVObject callback{VVSymbol("callback")};
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                              kVVSym_function, VVValue(reinterpret_cast<void*>(&recordNote))));
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                              kVVSym_baton, VVValue(static_cast<void*>(&recorder))));
    return callback;
}

/// Registers object at text and answers the node (null on failure).
inline VVNode* create(VVNodeDirectory& directory, const char* text,
                      const VVObject& object = VVObject(), void* context = nullptr,
                      bool* generated = nullptr) {
    VVNode* node = nullptr;
    bool flag = false;
    if (directory.VVNodeCreate(VVAddress(text), object, context, &node, &flag) != kVVErrNone)
        return nullptr;
    if (generated != nullptr)
        *generated = flag;
    return node;
}

/// The node's absolute address as text.
inline std::string addressOf(const VVNode* node) {
    VVAddress address;
    EXPECT_EQ(kVVErrNone, node->getAddress(address));
    return address.c_str();
}

/// The node registered at text, or null.
inline VVNode* find(const VVNodeDirectory& directory, const char* text) {
    VVNode* node = nullptr;
    return directory.getVVNode(VVAddress(text), &node) == kVVErrNone ? node : nullptr;
}

/// The nodes held by a list of pointer values.
inline std::vector<VVNode*> nodesOf(const VVList& list) {
    VVValue elements;
    EXPECT_EQ(kVVErrNone, list.assignToValue(elements));
    std::vector<VVNode*> nodes;
    for (const VVElement& element : elements)
        nodes.push_back(static_cast<VVNode*>(element.pointer()));
    return nodes;
}

/// The sorted absolute addresses of the nodes of a list.
inline std::vector<std::string> sortedAddressesOf(const VVList& list) {
    std::vector<std::string> texts;
    for (const VVNode* node : nodesOf(list))
        texts.push_back(addressOf(node));
    std::sort(texts.begin(), texts.end());
    return texts;
}

/// A list holding one pointer value per node.
inline void fillList(VVList& list, std::initializer_list<VVNode*> nodes) {
    EXPECT_EQ(kVVErrNone, list.clear());
    for (VVNode* node : nodes)
        EXPECT_EQ(kVVErrNone, list.append(VVValue(static_cast<void*>(node))));
}

/// Renames node to text ("z" or "z.2"); the rename's answer.
inline VVErr rename(VVNode* node, const char* text) {
    VVAddress nameInstance(text);
    VVSymbol instance;
    bool generated = false;
    return node->setNameInstance(nameInstance, instance, &generated);
}

/// Empty when the tree and the lookups agree, seen through the public calls
/// only: every node of the tree is found at its own address, every listed
/// address names a node of the tree at that address, and the count matches.
/// Otherwise the first disagreement, in words.
inline std::string treeAndIndexDisagreement(const VVNodeDirectory& directory) {
    std::vector<VVNode*> nodes{directory.getRoot()};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (VVNode* child : nodes[i]->getChildNodes())
            nodes.push_back(child);
    if (nodes.size() != directory.getNodeCount())
        return "the tree holds " + std::to_string(nodes.size()) + " nodes, the count is " +
               std::to_string(directory.getNodeCount());
    for (VVNode* node : nodes) {
        const std::string address = addressOf(node);
        if (find(directory, address.c_str()) != node)
            return address + " does not find its node";
    }
    VVValue addresses;
    EXPECT_EQ(kVVErrNone, directory.getAddresses(addresses));
    if (addresses.size() != nodes.size())
        return "the directory lists " + std::to_string(addresses.size()) + " addresses";
    for (const VVElement& element : addresses) {
        const VVAddress address(element.symbol());
        VVNode* node = nullptr;
        if (directory.getVVNode(address, &node) != kVVErrNone ||
            std::find(nodes.begin(), nodes.end(), node) == nodes.end() ||
            addressOf(node) != address.view())
            return std::string(address.view()) + " is listed without its node";
    }
    return std::string();
}

} // namespace vvtest
