#include "VVAddressBase.h"

#include "VVAddress.h"
#include "VVAddressTable.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVRegex.h"
#include "VVSymbolTable.h"
#include "VVValue.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

VVRegex* vvRegexForDirectory = nullptr;
VVRegex* vvRegexForAttribute = nullptr;
VVRegex* vvRegexForParent = nullptr;
VVRegex* vvRegexForInstance = nullptr;
VVRegex* vvRegexForInstanceZero = nullptr;

namespace {

// Set (release) once the five globals above hold their expressions.
std::atomic<bool> sExpressionsCompiled{false};

// The expressions keep the result of their last search; this serialises the
// searches of the expression algorithm. Never destroyed, like the globals.
std::mutex& expressionMutex() {
    static std::mutex& sMutex = *new std::mutex;
    return sMutex;
}

//==============================================================================
// Character classes of the expressions, as the standard ECMAScript engine
// applies them in the classic locale: '.' matches every character but '\n'
// and '\r' (NUL included), "\S" every character but the six ASCII blanks,
// "[-\w]" ASCII letters, digits, '_' and '-'.

constexpr bool isDirectoryCharacter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}
constexpr bool isBlank(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool isLineEnd(char c) noexcept {
    return c == '\n' || c == '\r';
}

/// True for a text whose parts need no look at its parents: levels of
/// letters, digits, '_', '-' and '*' with an optional instance, separated by
/// single '/', no directory, attribute or blank. Such a text is its own
/// normal form, and it is absolute exactly when it starts with '/'.
bool isPlainText(std::string_view text) noexcept {
    if (text.empty() || text.back() == '/')
        return text == "/";
    char previous = text.front() == '/' ? '\0' : '/';
    for (const char c : text) {
        const bool isWord = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '*';
        if (c == '/') {
            if (previous == '/') // an empty level
                return false;
            if (previous == '.')
                return false;
        } else if (c == '.') {
            if (previous == '/' || previous == '.')
                return false;
        } else if (!isWord) {
            return false;
        }
        previous = c;
    }
    return previous != '.';
}

bool hasSpecialCharacters(std::string_view text) noexcept {
    return text.find_first_of("{}[]") != std::string_view::npos;
}

VVAddressBase* emptyEntry() noexcept {
    return kVVAdrsEmpty.base();
}
VVAddressBase* rootEntry() noexcept {
    return kVVAdrsRoot.base();
}

VVSymbol symbolOf(std::string_view text) {
    return text.empty() ? kVVSymEmpty : VVSymbol(text);
}

/// -count or count, held within the limits of a signed 8-bit depth.
std::int8_t saturatedDepth(long long depth) noexcept {
    return static_cast<std::int8_t>(std::clamp<long long>(
        depth, std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max()));
}

/// Whether two heads of a comparison stand for the same level ("*" matches).
bool headsMatch(const VVAddressBase* a, const VVAddressBase* b) {
    if (a->getParent() != b->getParent())
        return false;
    const VVSymbol& nameA = a->getName();
    const VVSymbol& nameB = b->getName();
    const VVSymbol& instanceA = a->getInstance();
    const VVSymbol& instanceB = b->getInstance();
    if ((nameA == kVVSymStar && instanceA == kVVSymEmpty) ||
        (nameB == kVVSymStar && instanceB == kVVSymEmpty))
        return true;
    const bool namesMatch = nameA == nameB || nameA == kVVSymStar || nameB == kVVSymStar;
    const bool instancesMatch =
        instanceA == instanceB || instanceA == kVVSymStar || instanceB == kVVSymStar;
    return namesMatch && instancesMatch;
}

} // namespace

//==============================================================================
// Construction and parsing.

VVAddressBase::VVAddressBase(const VVString& text, std::intptr_t tableId, int symbolId)
    : VVSymbolBase(text, tableId, symbolId) {}

VVAddressBase::~VVAddressBase() = default;

void VVAddressBase::parseText(std::string_view text, VVAddressTextParts& parts) {
    parts = VVAddressTextParts{};
    if (text.empty())
        return;
    if (text == "/") {
        parts.name = "/";
        return;
    }
    // The working text; the expressions also see the terminating NUL, which
    // is kept virtual here at index s.size().
    std::string s(text);

    // Directory: the first ":/" right after a run of [-\w]; the run and the
    // ':' leave the working text.
    for (std::size_t colon = 1; colon + 1 < s.size(); ++colon) {
        if (s[colon] != ':' || s[colon + 1] != '/' || !isDirectoryCharacter(s[colon - 1]))
            continue;
        std::size_t start = colon - 1;
        while (start > 0 && isDirectoryCharacter(s[start - 1]))
            --start;
        parts.directory.assign(s, start, colon - start);
        s.erase(start, colon - start + 1);
        if (s == "/") {
            parts.name = "/";
            return;
        }
        break;
    }

    // Attribute: everything after the first run of ':'.
    if (const std::size_t colon = s.find(':'); colon != std::string::npos) {
        std::size_t end = colon;
        while (end < s.size() && s[end] == ':')
            ++end;
        parts.attribute.assign(s, end);
        s.resize(colon);
    }

    // Parent: "(.*)/+(\S+)" matches in the first line (lines end at '\n' or
    // '\r'; the virtual NUL belongs to the last one) that holds a slash run
    // followed by a non-blank character, or a run of two or more slashes.
    // The greedy "(.*)" takes the last such slash of that line.
    const std::size_t n = s.size();
    const auto at = [&s, n](std::size_t i) { return i < n ? s[i] : '\0'; };
    for (std::size_t lineStart = 0; lineStart <= n;) {
        std::size_t lineEnd = lineStart;
        while (lineEnd <= n && !isLineEnd(at(lineEnd)))
            ++lineEnd;
        for (std::size_t slash = lineEnd; slash-- > lineStart;) {
            if (at(slash) != '/')
                continue;
            std::size_t runEnd = slash;
            while (runEnd < n && s[runEnd] == '/')
                ++runEnd;
            if (runEnd - slash < 2 && isBlank(at(runEnd)))
                continue;
            parts.hasParent = true;
            if (slash == lineStart) {
                parts.parent = "/";
            } else {
                if (!parts.directory.empty()) {
                    parts.parent = parts.directory;
                    parts.parent += ':';
                }
                parts.parent.append(s, lineStart, slash - lineStart);
            }
            s.erase(lineStart, slash - lineStart + 1);
            break;
        }
        if (parts.hasParent)
            break;
        lineStart = lineEnd + 1;
    }

    // Instance: everything after the first '.'.
    if (const std::size_t dot = s.find('.'); dot != std::string::npos) {
        parts.instance.assign(s, dot + 1);
        s.resize(dot);
    }
    parts.name = std::move(s);
}

VVErr VVAddressBase::parseTextWithExpressions(std::string_view text, VVAddressTextParts& parts) {
    if (!sExpressionsCompiled.load(std::memory_order_acquire))
        return kVVErrGeneric;
    parts = VVAddressTextParts{};
    if (text.empty())
        return kVVErrNone;
    if (text == "/") {
        parts.name = "/";
        return kVVErrNone;
    }
    std::scoped_lock lock(expressionMutex());
    // Every search runs over the whole storage, the final NUL included.
    VVString working(text);
    const auto textEnd = [&working] { return working.cend() - 1; };

    if (vvRegexForDirectory->parse(working.cbegin(), working.cend()) == kVVErrNone) {
        const auto first = vvRegexForDirectory->begin();
        const auto last = vvRegexForDirectory->end();
        parts.directory.assign(first, last);
        working.erase(first, last + 1);
        if (working.view() == "/") {
            parts.name = "/";
            return kVVErrNone;
        }
    }
    if (vvRegexForAttribute->parse(working.cbegin(), working.cend()) == kVVErrNone) {
        const auto first = vvRegexForAttribute->begin();
        parts.attribute.assign(vvRegexForAttribute->end(), textEnd());
        working.erase(first, textEnd());
    }
    if (vvRegexForParent->parse(working.cbegin(), working.cend()) == kVVErrNone) {
        const auto first = vvRegexForParent->begin();
        const auto last = vvRegexForParent->end();
        parts.hasParent = true;
        if (first == last) {
            parts.parent = "/";
        } else {
            if (!parts.directory.empty())
                parts.parent = parts.directory + ':';
            parts.parent.append(first, last);
        }
        working.erase(first, last + 1);
    }
    if (vvRegexForInstance->parse(working.cbegin(), working.cend()) == kVVErrNone) {
        const auto first = vvRegexForInstance->begin();
        parts.instance.assign(vvRegexForInstance->end(), textEnd());
        working.erase(first, textEnd());
    }
    parts.name.assign(working.view());
    return kVVErrNone;
}

void VVAddressBase::fillParts() const {
    VVAddressTextParts parts;
    parseText(mText.view(), parts);
    mDirectory = symbolOf(parts.directory);
    mName = parts.name == "/" ? kVVSymSlash : symbolOf(parts.name);
    mInstance = symbolOf(parts.instance);
    mAttribute = symbolOf(parts.attribute);
    mParent = parts.hasParent ? gVVAddressTable.lookupAddress(parts.parent) : emptyEntry();
}

void VVAddressBase::finishParse() const {
    const std::string_view text = mText.view();
    if (isPlainText(text)) {
        // Its own normal form; anchored when it starts at the root. The
        // parent need not be parsed, so a deep text parses in linear time.
        mType = text.front() == '/' ? kVVAddressAbsolute : kVVAddressRelative;
        mNormalized = const_cast<VVAddressBase*>(this);
        mParsed.store(true, std::memory_order_release);
        return;
    }
    if (mParent == emptyEntry())
        mType = (mDirectory != kVVSymEmpty || mName == kVVSymSlash) ? kVVAddressAbsolute
                                                                    : kVVAddressRelative;
    else
        mType = mParent->mType;
    if (text.empty() || text == "/")
        mNormalized = const_cast<VVAddressBase*>(this);
    else
        mNormalized = edit(kVVSymEmpty, mParent, mName, mInstance, kVVSymEmpty);
    mParsed.store(true, std::memory_order_release);
}

void VVAddressBase::parse() const {
    if (mParsed.load(std::memory_order_acquire))
        return;
    // A child's type and normalized form need its parent parsed: fill the
    // unparsed chain upwards (parent texts are strictly shorter, so it ends),
    // then finish it from the top down. No recursion: deep texts are safe.
    std::vector<const VVAddressBase*> chain;
    {
        std::scoped_lock lock(VVSymbolTable::sharedMutex());
        for (const VVAddressBase* entry = this;
             entry != nullptr && !entry->mParsed.load(std::memory_order_relaxed);) {
            entry->fillParts();
            chain.push_back(entry);
            if (isPlainText(entry->mText.view()))
                break; // finished from its own text
            entry = entry->mParent == entry ? nullptr : entry->mParent;
        }
        for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry)
            (*entry)->finishParse();
    }
    // Reported once per entry (the chain holds only entries parsed now), and
    // outside the lock: the log sink is outside code.
    for (const VVAddressBase* entry : chain)
        if (hasSpecialCharacters(entry->mText.view()))
            VVLogError("VVAddressBase::parse : special regex characters have been detected in %s "
                       "address\n",
                       entry->mText.c_str());
}

//==============================================================================
// Operations.

VVAddressBase* VVAddressBase::edit(const VVSymbol& directory, const VVAddressBase* parent,
                                   const VVSymbol& name, const VVSymbol& instance,
                                   const VVSymbol& attribute) {
    if (parent == nullptr)
        parent = emptyEntry();
    const bool hasParent = parent != emptyEntry();
    std::string text;
    if (directory != kVVSymEmpty) {
        text.append(directory.view());
        text += ':';
    }
    if (hasParent)
        text.append(parent->normalize()->getString().view());
    if (name == kVVSymSlash) {
        text += '/';
    } else if (name != kVVSymEmpty) {
        // A directory root ("app:/", the parent of "app://b") stands for the
        // root too: its normalized text is "/" already, so no second '/'.
        const bool bare = (hasParent && parent->normalize() == rootEntry()) ||
                          (!hasParent && directory == kVVSymEmpty);
        if (!bare)
            text += '/';
        text.append(name.view());
    }
    if (instance != kVVSymEmpty) {
        text += '.';
        text.append(instance.view());
    }
    if (attribute != kVVSymEmpty) {
        text += ':';
        text.append(attribute.view());
    }
    return gVVAddressTable.lookupAddress(text);
}

VVAddressBase* VVAddressBase::appendAddress(const VVAddressBase* other) const {
    auto* self = const_cast<VVAddressBase*>(this);
    if (other == nullptr || other == emptyEntry() || other == rootEntry())
        return self;
    if (self == emptyEntry())
        return const_cast<VVAddressBase*>(other);
    const bool otherIsAbsolute = other->getType() == kVVAddressAbsolute;
    std::string text(mText.view());
    if (normalize() != rootEntry()) {
        if (!otherIsAbsolute && other->getName() != kVVSymEmpty)
            text += '/';
    } else if (otherIsAbsolute) {
        return const_cast<VVAddressBase*>(other);
    }
    text.append(other->getString().view());
    return gVVAddressTable.lookupAddress(text);
}

VVAddressBase* VVAddressBase::appendAttribute(const VVSymbol& attribute) const {
    return edit(getDirectory(), getParent(), getName(), getInstance(), attribute);
}

VVAddressBase* VVAddressBase::appendInstance(const VVSymbol& instance) const {
    return edit(getDirectory(), getParent(), getName(), instance, getAttribute());
}

VVAddressBase* VVAddressBase::removeAttribute() const {
    if (getAttribute() == kVVSymEmpty)
        return const_cast<VVAddressBase*>(this);
    return edit(getDirectory(), getParent(), getName(), getInstance(), kVVSymEmpty);
}

VVSymbol VVAddressBase::getNameInstance() const {
    if (getInstance() == kVVSymEmpty)
        return getName();
    std::string text(getName().view());
    text += '.';
    text.append(getInstance().view());
    return VVSymbol(std::string_view(text));
}

unsigned int VVAddressBase::countSeparator() const noexcept {
    const std::string_view text = mText.view();
    return static_cast<unsigned int>(std::count(text.begin(), text.end(), '/'));
}

VVErr VVAddressBase::splitAt(unsigned int n, VVAddressBase** head, VVAddressBase** tail) const {
    if (head == nullptr || tail == nullptr)
        return kVVErrGeneric;
    const std::string_view text = mText.view();
    // head is text[0, cut), rest text[cut, end): moving pieces from rest to
    // head only moves the cut.
    std::size_t cut = 0;
    VVErr err = kVVErrNone;
    for (unsigned long long moves = 0; moves <= n; ++moves) {
        const std::size_t slash = text.find('/', cut);
        if (slash == std::string_view::npos) {
            cut = text.size();
            err = kVVErrGeneric;
            break;
        }
        cut = slash + 1;
    }
    std::string_view headText = text.substr(0, cut);
    if (headText.size() > 1 && headText.back() == '/') {
        const std::size_t firstColon = headText.find(':');
        if (firstColon != headText.size() - 2)
            headText.remove_suffix(1);
    }
    *head = gVVAddressTable.lookupAddress(headText);
    *tail = gVVAddressTable.lookupAddress(text.substr(cut));
    return err;
}

VVErr VVAddressBase::splitFirst(const VVAddressBase*& head, const VVAddressBase*& tail) const {
    if (!mSplit.load(std::memory_order_acquire)) {
        std::scoped_lock lock(VVSymbolTable::sharedMutex());
        if (!mSplit.load(std::memory_order_relaxed)) {
            mSplitErr = splitAt(0, &mHead, &mTail);
            mSplit.store(true, std::memory_order_release);
        }
    }
    head = mHead;
    tail = mTail;
    return mSplitErr;
}

VVErr VVAddressBase::listNameInstance(VVList& list) const {
    // The levels come from the top of the parent chain down; walk it once
    // upwards instead of recursing, so deep addresses are safe.
    std::vector<const VVAddressBase*> chain;
    for (const VVAddressBase* entry = this; entry != emptyEntry() && entry != rootEntry();
         entry = entry->getParent())
        chain.push_back(entry);
    VVErr err = kVVErrNone;
    const auto append = [&list, &err](const VVSymbol& symbol) {
        if (err == kVVErrNone)
            err = list.append(VVValue(symbol));
    };
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        const VVAddressBase& entry = **level;
        const bool hasDirectory = entry.getDirectory() != kVVSymEmpty;
        if (hasDirectory && entry.getParent() == emptyEntry() && entry.getName() == kVVSymSlash) {
            append(entry.getDirectory());
            append(kVVSymEmpty);
            continue;
        }
        if (hasDirectory && entry.getParent() == rootEntry()) {
            append(entry.getDirectory());
            append(kVVSymEmpty);
        }
        append(entry.getName());
        append(entry.getInstance());
    }
    return err;
}

VVAddressComparisonFlag VVAddressBase::compare(const VVAddressBase* other,
                                               std::int8_t& depthDifference) const {
    if (other == nullptr)
        return kVVAddressDifferent;
    const VVAddressBase* a = this;
    const VVAddressBase* b = other;
    // Each round compares strictly shorter tails; the bound only guards the
    // loop against a text that would not shrink.
    for (std::size_t round = 0, rounds = mText.size() + other->getString().size(); round <= rounds;
         ++round) {
        a = a->normalize();
        b = b->normalize();
        if (a == b) {
            depthDifference = 0;
            return kVVAddressEqual;
        }
        if (a == rootEntry()) {
            depthDifference = saturatedDepth(-(static_cast<long long>(b->countSeparator()) +
                                               (b->getType() == kVVAddressRelative ? 1 : 0)));
            return kVVAddressUpper;
        }
        if (b == rootEntry()) {
            depthDifference = saturatedDepth(static_cast<long long>(a->countSeparator()) +
                                             (a->getType() == kVVAddressRelative ? 1 : 0));
            return kVVAddressLower;
        }
        const VVAddressBase* headA = nullptr;
        const VVAddressBase* tailA = nullptr;
        const VVAddressBase* headB = nullptr;
        const VVAddressBase* tailB = nullptr;
        VVErr errA = a->splitFirst(headA, tailA);
        VVErr errB = b->splitFirst(headB, tailB);
        while (headA == headB && errA == kVVErrNone && errB == kVVErrNone) {
            errA = tailA->splitFirst(headA, tailA);
            errB = tailB->splitFirst(headB, tailB);
        }
        if (!headsMatch(headA, headB))
            return kVVAddressDifferent;
        const bool aRanOut = errA != kVVErrNone;
        const bool bRanOut = errB != kVVErrNone;
        if (aRanOut && !bRanOut) {
            depthDifference =
                saturatedDepth(-(static_cast<long long>(tailB->countSeparator()) + 1));
            return kVVAddressUpper;
        }
        if (bRanOut && !aRanOut) {
            depthDifference = saturatedDepth(static_cast<long long>(tailA->countSeparator()) + 1);
            return kVVAddressLower;
        }
        depthDifference = 0;
        a = tailA;
        b = tailB;
    }
    return kVVAddressDifferent;
}

//==============================================================================
// The expressions.

void VVAddressCompileExpressions() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        // Never freed: parsing may run until the library is unloaded.
        vvRegexForDirectory = new VVRegex("([-\\w]+):/", 1);
        vvRegexForAttribute = new VVRegex(":+", 0);
        vvRegexForParent = new VVRegex("(.*)/+(\\S+)", 1);
        vvRegexForInstance = new VVRegex("[.]", 0);
        vvRegexForInstanceZero = new VVRegex("\\.0", 0);
        sExpressionsCompiled.store(true, std::memory_order_release);
    });
}

bool VVAddressExpressionsAreCompiled() noexcept {
    return sExpressionsCompiled.load(std::memory_order_acquire);
}
