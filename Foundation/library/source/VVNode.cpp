#include "VVNode.h"

#include <charconv>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNodeDirectory.h"
#include "VVValue.h"

namespace {

/// A whole "*" is a wildcard; "a*" is literal.
bool isWildcard(const VVSymbol& symbol) noexcept {
    return symbol.view() == "*";
}

VVValue pointerValue(VVNode* node) {
    return VVValue(static_cast<void*>(node));
}

} // namespace

VVNode::VVNode(const VVSymbol& name, const VVSymbol& instance, const VVObject& object,
               void* context, VVNodeDirectory* directory)
    : mName(name), mInstance(instance), mObject(object), mContext(context), mDirectory(directory) {}

VVNode::~VVNode() {
    // The directory deletes children before their parents; anything left is
    // deleted here, without recursion, so that no child outlives its parent
    // and a deep subtree cannot exhaust the stack.
    std::vector<VVNode*> pending;
    for (VVNode* child : mChildren) {
        child->mParent = nullptr;
        pending.push_back(child);
    }
    mChildren.clear();
    mChildrenByName.clear();
    while (!pending.empty()) {
        VVNode* node = pending.back();
        pending.pop_back();
        for (VVNode* child : node->mChildren) {
            child->mParent = nullptr;
            pending.push_back(child);
        }
        node->mChildren.clear();
        node->mChildrenByName.clear();
        delete node;
    }
    unlinkFromParent();
    mContext = nullptr;
}

VVErr VVNode::setContext(void* context) noexcept {
    mContext = context;
    return kVVErrNone;
}

VVErr VVNode::setObject(VVObject object) {
    mObject = std::move(object);
    return kVVErrNone;
}

//==============================================================================
// Children.

VVNode* VVNode::findChild(const VVSymbol& name, const VVSymbol& instance) const noexcept {
    const auto names = mChildrenByName.find(name.base());
    if (names == mChildrenByName.end())
        return nullptr;
    const auto child = names->second.find(instance.base());
    return child == names->second.end() ? nullptr : child->second;
}

VVErr VVNode::generateInstance(const VVSymbol& name, VVSymbol& outInstance) {
    const auto names = mChildrenByName.find(name.base());
    if (names == mChildrenByName.end())
        return kVVErrGeneric;
    // Room for any 64-bit number: the table is finite, so a free number is
    // always found long before the counter could wrap.
    char digits[24];
    for (std::uint64_t number = 1;; ++number) {
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        const VVSymbol candidate(std::string_view(digits, written.ptr - digits));
        if (!names->second.contains(candidate.base())) {
            outInstance = candidate;
            return kVVErrNone;
        }
    }
}

VVErr VVNode::setChild(VVNode* child) {
    InstanceTable& instances = mChildrenByName[child->mName.base()];
    if (!instances.emplace(child->mInstance.base(), child).second)
        return kVVErrGeneric;
    child->mSlotInParent = mChildren.size();
    mChildren.push_back(child);
    return kVVErrNone;
}

void VVNode::unlinkChild(VVNode* child) noexcept {
    const auto names = mChildrenByName.find(child->mName.base());
    if (names != mChildrenByName.end()) {
        const auto entry = names->second.find(child->mInstance.base());
        if (entry != names->second.end() && entry->second == child)
            names->second.erase(entry);
        if (names->second.empty())
            mChildrenByName.erase(names);
    }
    const std::size_t slot = child->mSlotInParent;
    if (slot < mChildren.size() && mChildren[slot] == child) {
        VVNode* last = mChildren.back();
        mChildren[slot] = last;
        last->mSlotInParent = slot;
        mChildren.pop_back();
    }
}

void VVNode::unlinkFromParent() noexcept {
    if (mParent != nullptr) {
        mParent->unlinkChild(this);
        mParent = nullptr;
    }
}

VVErr VVNode::getChildren(const VVSymbol& name, const VVSymbol& instance, VVList& out) const {
    out.clear();
    if (mChildren.empty())
        return kVVErrGeneric;
    const bool anyInstance = isWildcard(instance);
    if (isWildcard(name)) {
        for (VVNode* child : mChildren)
            if (anyInstance || child->mInstance == instance)
                out.append(pointerValue(child));
        return kVVErrNone;
    }
    const auto names = mChildrenByName.find(name.base());
    if (names == mChildrenByName.end())
        return kVVErrValueNotFound;
    if (anyInstance) {
        for (VVNode* child : mChildren)
            if (child->mName.base() == name.base())
                out.append(pointerValue(child));
        return kVVErrNone;
    }
    const auto child = names->second.find(instance.base());
    if (child == names->second.end())
        return kVVErrValueNotFound;
    out.append(pointerValue(child->second));
    return kVVErrNone;
}

VVErr VVNode::getChildrenName(VVList& out) const {
    out.clear();
    if (mChildren.empty())
        return kVVErrGeneric;
    std::unordered_set<const VVSymbolBase*> listed;
    for (const VVNode* child : mChildren)
        if (listed.insert(child->mName.base()).second)
            out.append(VVValue(child->mName));
    return kVVErrNone;
}

VVErr VVNode::getChildrenInstance(const VVSymbol& name, VVList& out) const {
    out.clear();
    if (mChildren.empty() || !mChildrenByName.contains(name.base()))
        return kVVErrGeneric;
    for (const VVNode* child : mChildren)
        if (child->mName.base() == name.base())
            out.append(VVValue(child->mInstance));
    return kVVErrNone;
}

//==============================================================================
// Place in the tree.

VVErr VVNode::setParent(VVAddress parentAddress, bool* newInstanceCreated) {
    bool created = false;
    bool* flag = newInstanceCreated != nullptr ? newInstanceCreated : &created;
    *flag = false;
    VVNode* parent = nullptr;
    if (mDirectory->getVVNode(parentAddress, &parent) == kVVErrNone && !parent->mIsDetached) {
        mParent = parent;
        return kVVErrNone;
    }
    parent = nullptr;
    if (mDirectory->VVNodeCreate(parentAddress, VVObject(), nullptr, &parent, flag) != kVVErrNone ||
        parent == nullptr)
        return kVVErrGeneric;
    mParent = parent;
    return *flag ? kVVErrGeneric : kVVErrNone;
}

void VVNode::appendLevel(std::string& text) const {
    text += mName.view();
    if (!mInstance.string().isEmpty()) {
        text += '.';
        text += mInstance.view();
    }
}

VVErr VVNode::getAddress(VVAddress& out, VVAddress from) const {
    if (mParent == nullptr) {
        out = kVVAdrsRoot;
        return kVVErrNone;
    }
    // The levels from this node up to the top, then written top down: linear
    // in the depth, without recursion.
    std::vector<const VVNode*> levels;
    levels.reserve(mDepth + 1);
    std::size_t length = 0;
    for (const VVNode* level = this; level != nullptr; level = level->mParent) {
        levels.push_back(level);
        length += level->mName.view().size() + level->mInstance.view().size() + 2;
    }
    std::string text;
    text.reserve(length);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if ((*level)->mParent == nullptr) {
            text += (*level)->mName.view(); // the root's "/" (or a detached top's name)
            continue;
        }
        if (!text.empty() && text.back() != '/')
            text += '/';
        (*level)->appendLevel(text);
    }
    // The text constructor drops the ".0" of an instance "0".
    out = VVAddress(std::string_view(text));
    if (!from.isEmpty()) {
        const VVAddress normalizedFrom = from.normalize();
        const unsigned int separators =
            normalizedFrom == kVVAdrsRoot ? 0 : normalizedFrom.countSeparator();
        VVAddress head;
        VVAddress tail;
        out.splitAt(separators, head, tail);
        out = tail;
    }
    return kVVErrNone;
}

VVErr VVNode::setNameInstance(VVAddress& nameInstance, VVSymbol& newInstance,
                              bool* newInstanceCreated) {
    return mDirectory->renameNode(this, nameInstance, newInstance, newInstanceCreated);
}
