/// One interned address: an entry of the address table whose text is read as
///
///     [directory ":"] "/" name ["." instance] { "/" name ["." instance] } [":" attribute]
///
/// and split into its parts on first use. Entries are made by gVVAddressTable
/// (VVGlobalsCache.h), never change their parts once parsed, and live as long
/// as the process, so the parent and normalized pointers never dangle. Handles
/// (VVAddress) are the usual way to hold one.
///
/// Parsing runs once per entry, under the process-wide symbol mutex, and is
/// published through an atomic flag: any thread may query any part, and every
/// thread sees the same parts. After the first query a part is a field read.
///
/// The parts come from a hand-written parser that gives exactly the parts of
/// the regular-expression algorithm (the five vvRegexFor… expressions below);
/// the expression form stays available, once compiled, as
/// parseTextWithExpressions() so that the two can be compared.
#pragma once

#include "VVBase.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVSymbolBase.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class VVList;
class VVRegex;

/// Whether an address is anchored at a root ("/…" or "directory:/…").
enum VVAddressType : std::int32_t {
    kVVAddressRelative = 0,
    kVVAddressAbsolute = 1,
};

/// The answer of VVAddressBase::compare.
enum VVAddressComparisonFlag : std::int32_t {
    kVVAddressDifferent = 0, ///< on different branches
    kVVAddressEqual = 1,     ///< the same place (wildcards included)
    kVVAddressLower = -1,    ///< this address lies below the other one
    kVVAddressUpper = 2,     ///< this address lies above the other one
};

/// The text parts of one address as the parser finds them: the parent as the
/// text that is then interned, every other part as its symbol text.
struct VVAddressTextParts {
    std::string directory;
    bool hasParent = false; ///< false: the parent is the empty address
    std::string parent;
    std::string name;
    std::string instance;
    std::string attribute;

    bool operator==(const VVAddressTextParts&) const = default;
};

class VVAddressBase : public VVSymbolBase {
public:
    /// An unparsed entry of text made by the table tableId as its symbolId-th
    /// entry. Only the address table makes entries.
    VVAddressBase(const VVString& text, std::intptr_t tableId, int symbolId);
    ~VVAddressBase() override;
    VVAddressBase(const VVAddressBase&) = delete;
    VVAddressBase& operator=(const VVAddressBase&) = delete;

    //==========================================================================
    // Parts. Each parses the entry first when it is not parsed yet.

    /// The application name before ":/", or the empty symbol.
    const VVSymbol& getDirectory() const { return parsed().mDirectory; }
    /// The address of the enclosing level (never null); the empty address when
    /// there is none. The parent of "directory:/a" is "/" without directory.
    VVAddressBase* getParent() const { return parsed().mParent; }
    /// The name of the last level ("/" for the root, possibly empty).
    const VVSymbol& getName() const { return parsed().mName; }
    /// The instance of the last level (after its first '.'), or empty.
    const VVSymbol& getInstance() const { return parsed().mInstance; }
    /// The text after the attribute colon run, or empty.
    const VVSymbol& getAttribute() const { return parsed().mAttribute; }
    /// Absolute or relative.
    VVAddressType getType() const { return parsed().mType; }
    /// The same address without directory and attribute (never null; possibly
    /// this entry itself).
    VVAddressBase* normalize() const { return parsed().mNormalized; }

    /// Fills every part; a second call changes nothing. Any thread may call.
    void parse() const;
    /// True once the parts are filled.
    bool isParsed() const noexcept { return mParsed.load(std::memory_order_acquire); }

    //==========================================================================
    // Operations. Every answered entry is interned in gVVAddressTable; the
    // entry called on never changes. Composed texts are interned as they are:
    // no ".0" is removed from them.

    /// The entry composed of the parts: directory ":", the parent's normalized
    /// text, "/" name, "." instance, ":" attribute (empty parts left out; no
    /// '/' before the name after the root or a directory root such as "app:/",
    /// or when parent and directory are empty). A null parent is the empty
    /// address.
    static VVAddressBase* edit(const VVSymbol& directory, const VVAddressBase* parent,
                               const VVSymbol& name, const VVSymbol& instance,
                               const VVSymbol& attribute);
    /// This address with other appended ("/a" and "b" or "/b" give "/a/b"; the
    /// root with "b" gives "/b"). The empty address or the root as other, or a
    /// null other, answers this entry; this empty answers other.
    VVAddressBase* appendAddress(const VVAddressBase* other) const;
    /// This address with its attribute replaced; the empty symbol removes it.
    VVAddressBase* appendAttribute(const VVSymbol& attribute) const;
    /// This address with the instance of its last level replaced; the empty
    /// symbol removes it.
    VVAddressBase* appendInstance(const VVSymbol& instance) const;
    /// This address without attribute (this entry when it has none).
    VVAddressBase* removeAttribute() const;
    /// "name.instance" of the last level, or "name" when it has no instance.
    VVSymbol getNameInstance() const;
    /// The number of '/' in the whole text (directory and attribute included).
    /// Does not parse.
    unsigned int countSeparator() const noexcept;
    /// Splits the text after its (n+1)-th '/': head keeps that '/' only when
    /// it is "/" or a directory root ("directory:/"). kVVErrNone, or
    /// kVVErrGeneric when the text has fewer separators: then head is the whole
    /// text and tail the empty address. Null out-pointers are refused with
    /// kVVErrGeneric. Does not parse.
    VVErr splitAt(unsigned int n, VVAddressBase** head, VVAddressBase** tail) const;
    /// Appends the levels to list, two one-symbol values per level (name, then
    /// instance or the empty symbol), with the directory and the empty symbol
    /// before the first level of a directory address. Nothing for the empty
    /// address or the root; the attribute is never listed. Answers kVVErrNone,
    /// or the list's error when an append failed.
    VVErr listNameInstance(VVList& list) const;
    /// Compares the normalized forms, "*" matching any name or instance:
    /// kVVAddressEqual (depth 0), kVVAddressLower (this lies depth levels
    /// below other, depth > 0), kVVAddressUpper (depth < 0) or
    /// kVVAddressDifferent (depth untouched). The depth saturates at the
    /// limits of int8 instead of wrapping. A null other is different.
    VVAddressComparisonFlag compare(const VVAddressBase* other, std::int8_t& depthDifference) const;

    //==========================================================================
    // The two parsing algorithms, on plain text (used by parse(), by tests
    // and by benchmarks).

    /// The parts of text as the hand-written parser finds them. Allocation
    /// only for parts longer than the small-string buffer. Any thread may call.
    static void parseText(std::string_view text, VVAddressTextParts& parts);
    /// The parts of text as the regular-expression algorithm finds them.
    /// Answers kVVErrGeneric, parts untouched, until the expressions are
    /// compiled. Serialised internally (the expressions keep their last
    /// match); slow, and the standard engine may give up on very long texts.
    static VVErr parseTextWithExpressions(std::string_view text, VVAddressTextParts& parts);

private:
    /// This entry, parsed.
    const VVAddressBase& parsed() const {
        if (!mParsed.load(std::memory_order_acquire)) [[unlikely]]
            parse();
        return *this;
    }
    /// Fills the parts and the parent (not yet type and normalized); under the
    /// shared mutex.
    void fillParts() const;
    /// Fills type and normalized from the parts and the parsed parent, then
    /// publishes the entry; under the shared mutex.
    void finishParse() const;
    /// splitAt(0), worked out once per entry: compare splits the same tails
    /// again and again, and after the first time each step is a field read.
    VVErr splitFirst(const VVAddressBase*& head, const VVAddressBase*& tail) const;

    // Written once under the shared mutex before mParsed is set (release);
    // read only after mParsed was seen set (acquire).
    mutable VVSymbol mDirectory;
    mutable VVAddressBase* mParent = nullptr;
    mutable VVSymbol mName;
    mutable VVSymbol mInstance;
    mutable VVSymbol mAttribute;
    mutable VVAddressType mType = kVVAddressRelative;
    mutable VVAddressBase* mNormalized = nullptr;
    mutable std::atomic<bool> mParsed{false};

    // The cached splitAt(0), published like the parts by mSplit.
    mutable VVAddressBase* mHead = nullptr;
    mutable VVAddressBase* mTail = nullptr;
    mutable VVErr mSplitErr = kVVErrNone;
    mutable std::atomic<bool> mSplit{false};
};

//==============================================================================
// The address expressions (ECMAScript), null until VVAddressCompileExpressions
// ran, then never freed. Each keeps the result of its last search, so code
// that searches with them must serialise its searches.

extern VVRegex* vvRegexForDirectory;    ///< "([-\w]+):/", sub-match 1
extern VVRegex* vvRegexForAttribute;    ///< ":+", sub-match 0
extern VVRegex* vvRegexForParent;       ///< "(.*)/+(\S+)", sub-match 1
extern VVRegex* vvRegexForInstance;     ///< "[.]", sub-match 0
extern VVRegex* vvRegexForInstanceZero; ///< "\.0", sub-match 0

/// Compiles the five address expressions, in the order above, and stores
/// them in their globals. Called by the foundation start-up; later calls
/// change nothing, concurrent calls are safe. Address parsing does not need
/// them: only parseTextWithExpressions does.
void VVAddressCompileExpressions();
/// True once VVAddressCompileExpressions has stored the five expressions.
bool VVAddressExpressionsAreCompiled() noexcept;
