/// The ordered list of named items that the preset manager and the cue
/// manager keep: a table from name to item (a handle), the names in list
/// order, the current name with its position (from 1; 0 for none) and a
/// handle on the current item. It holds the reference rule by which a
/// message's first element names an item, the list edits (move, delete,
/// order, rename, add) and the bookkeeping of a list-file reading.
///
/// Every name is in the list once and is a key of the table, and every key
/// is in the list: the edits refuse a request that would break this (a
/// duplicate name, an order that repeats or leaves out a name) with
/// kVVErrGeneric and change nothing. The list notifies nobody: the owner
/// decides what it tells its observers after each edit.
///
/// Positions: an element counts as a position when it is an int32 or a
/// float64 holding a whole int32 (Pure Data sends every number as a
/// float64). With Positions::exact a position outside 1..n is refused and
/// leaves the current name and position as they were; with
/// Positions::clipped it is clipped into 1..n (refused only for an empty
/// list).
///
/// Threads: none of its own; one thread at a time (the owner's).
#pragma once

#include <cstdint>

#include "VVBase.h"
#include "VVHash.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVElement;

class VVNamedList {
public:
    enum class Positions : std::uint8_t { exact, clipped };

    explicit VVNamedList(Positions positions = Positions::exact);

    //==========================================================================
    // State.

    /// The names in list order, one symbol element each.
    const VVValue& names() const noexcept { return mNames; }
    /// The number of names.
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(mNames.size()); }
    /// The current name (the empty symbol for none).
    VVSymbol current() const noexcept { return mCurrent; }
    /// The position of the current name, from 1; 0 for none or after a
    /// reference that did not find the name in the list.
    std::uint32_t currentPosition() const noexcept { return mCurrentPosition; }
    /// The item addressed last (an empty handle after clear and remove).
    const VVObject& currentItem() const noexcept { return mCurrentItem; }
    /// The table: name -> [item]. Read it; edit the list through this class.
    VVHash& table() noexcept { return mTable; }
    /// The item of name, or an empty handle.
    VVObject find(VVSymbol name) const;
    bool contains(VVSymbol name) const;
    /// The name at position (from 1): the empty symbol outside 1..n.
    VVSymbol nameAt(std::uint32_t position) const;
    /// The position (from 1) of name in the list; 0 when absent.
    std::uint32_t positionOf(VVSymbol name) const;

    //==========================================================================
    // The reference rule.

    /// Whether element is a position, and which (see the class comment).
    static bool isPosition(const VVElement& element, std::int32_t& position) noexcept;

    /// The name an element refers to, without changing the current one: a
    /// symbol is the name itself, a position (1..n) the name there. False for
    /// anything else and for a position outside the list.
    bool nameOf(const VVElement& element, VVSymbol& name) const;
    /// The two items and the ratio of an interpolation's input [a, b, ratio]:
    /// a and b both names or both positions of listed items, the ratio a
    /// float64 read in single precision (as a Pd float carries it).
    /// kVVErrGeneric for any other input.
    VVErr interpolationItems(const VVValue& input, VVObject& first, VVObject& second,
                             double& ratio) const;
    /// The items and factors of a mix's input [a, factor, b, factor...]:
    /// pairs of a name or position and a float64; pairs of other types, and
    /// names of no item, count for nothing. kVVErrGeneric for an odd count or
    /// a position outside the list (nothing mixed then).
    VVErr mixItems(const VVValue& input, VVValue& items, VVValue& factors) const;
    /// The name a copy of the current item takes from a copy's input [source,
    /// name, destination]: the given symbol, or "<current> - copy" without
    /// one. The empty symbol (a refusal) for a name that is no symbol or is
    /// listed already.
    VVSymbol copyName(const VVValue& input) const;

    /// Resolves a reference: a symbol becomes the current name (with search,
    /// the current position becomes its position when the name is listed,
    /// else it stays); a position selects the name there and becomes the
    /// current position (kVVErrGeneric, nothing changed, when it is refused);
    /// anything else leaves both as they are. kVVErrNone otherwise.
    VVErr resolve(const VVElement& reference, bool search);
    /// The current item handle becomes the item of the current name.
    /// kVVErrGeneric, the handle unchanged, when the table has no such name.
    VVErr selectCurrent();
    /// The current name becomes name (the position and handle stay).
    void setCurrent(VVSymbol name) noexcept { mCurrent = name; }
    /// The current name and handle become those of the first name (nothing
    /// for an empty list); the position stays.
    void selectFirst();

    //==========================================================================
    // Edits. None notifies.

    /// Drops every item and name; the current name, position and handle are
    /// emptied.
    void clear();
    /// Appends name with item and makes it current at the last position.
    /// kVVErrGeneric, nothing changed, for the empty symbol or a listed name.
    VVErr add(VVSymbol name, const VVObject& item);
    /// Moves the current item to destination (1..n, given as an element, see
    /// isPosition; not clipped) and makes that the current position.
    /// kVVErrGeneric, nothing changed, when destination is refused or the
    /// current name has no item (the handle is then unchanged).
    VVErr move(const VVElement& destination);
    /// Removes the current name and its item; the current name, position and
    /// handle are emptied. kVVErrGeneric when the current name has no item.
    VVErr remove();
    /// Takes a new order of the names: elements that are not listed names
    /// are dropped (a non-symbol counts as the empty symbol). kVVErrGeneric,
    /// nothing changed, unless what remains holds every listed name exactly
    /// once. The current position follows the current name.
    VVErr order(const VVValue& names);
    /// Gives the current item the name newName in the table and the list
    /// (same place); the current name and position become it. kVVErrGeneric,
    /// nothing changed, when the current name has no item, newName is empty
    /// or is another listed name. The item's own "name" is the owner's.
    VVErr rename(VVSymbol newName);

    // The edits as the managers' messages give them: the reference is
    // resolved first (without search) and stays resolved when the edit is
    // then refused (kVVErrGeneric).

    /// Move's input [reference, destination].
    VVErr moveAsMessage(const VVValue& input);
    /// Delete's input [] (the current item) or [reference].
    VVErr removeAsMessage(const VVValue& input);
    /// Rename's input [reference, newName symbol]; the current name is then
    /// newName.
    VVErr renameAsMessage(const VVValue& input);

    //==========================================================================
    // Reading a list file. Items are added as the file names them; the
    // content after a refused item name (empty or listed already) belongs to
    // no item and is skipped up to the next item, and the refusal is
    // remembered for the answer at the end.

    /// Starts a reading: no open item, no refusal yet. The owner clears.
    void beginReading() noexcept;
    /// Adds name with item as the open item (current, not notified; the
    /// position stays). kVVErrGeneric, no open item, for a refused name.
    VVErr openReadItem(VVSymbol name, const VVObject& item);
    /// The item that takes the content read now: the open item, else an
    /// empty handle (before the first item or after a refused one).
    const VVObject& readItem() const noexcept { return mReadItem; }
    /// Ends the reading (no open item); kVVErrGeneric when a name was
    /// refused during it, else kVVErrNone.
    VVErr endReading() noexcept;

private:
    /// The index in mNames of name, or size() when absent.
    std::uint32_t indexOf(VVSymbol name) const;
    /// Whether position (from 1) is refused; clips it when clipping.
    bool refusePosition(std::int64_t& position) const noexcept;

    VVHash mTable;
    VVValue mNames;
    VVSymbol mCurrent;
    std::uint32_t mCurrentPosition = 0;
    VVObject mCurrentItem;
    VVObject mReadItem;
    Positions mPositions;
    bool mReadRefused = false;
};
