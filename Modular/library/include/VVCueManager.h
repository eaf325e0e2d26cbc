/// The registered class "CueManager" (tags "cue, manager"): an ordered list
/// of named cues (VVCue.h) and the namespace selection that new cues store.
/// It creates a cue for a new name and has it store the selection ("New"),
/// recalls, updates and outputs cues by name or position, steps to the next
/// or previous cue, appends lines to a cue, passes the description and ramp
/// of the current cue through "currentDescription" and "currentRamp",
/// selects and unselects parts of its selection, edits the list (move,
/// delete, order, rename, copy), blends cues into the namespace
/// (interpolate, mix), optimises a sequence of cues, and writes and reads
/// its list as XML and text through the file handlers.
///
/// A cue is named by element 0 of a message's input: a symbol names it, a
/// position (an int32, or a float64 holding a whole number, as Pd sends
/// numbers) counts from 1 and is clipped into the list, anything else leaves
/// the current cue (VVNamedList.h, shared with the preset manager). The list
/// holds each name once: an edit or a file that would repeat a name is
/// refused. Every change of the list is told to the observers of "names".
///
/// The selection is the named selection of "namespace"
/// (VVModularSelectionLookup) or, for "none", an item of the manager's own
/// that follows the namespace: it is filled from the application
/// directories before each use, new items selected, and the items of nodes
/// that are gone are dropped.
///
/// Attributes: "names", "current", "currentPosition" (read-only),
/// "namespace", "address" (hidden), "currentDescription", "currentRamp",
/// "cues" (read-only, hidden: one pointer to the table of cues).
///
/// Threads: no lock of its own; one thread at a time, the caller's.
#pragma once

#include <memory>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVNamedList.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAddressItem;

class VVCueManager : public VVObjectBase {
public:
    /// Registers "CueManager" with the tags "cue, manager".
    static VVErr registerClass();
    /// A new manager made with the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Arguments of exactly one element: that object becomes the return-line
    /// callback handed to every cue the manager creates.
    explicit VVCueManager(const VVValue& arguments);
    ~VVCueManager() override;

    //==========================================================================
    // Attributes.

    VVErr getNames(VVValue& value);
    VVErr getCurrent(VVValue& value);
    VVErr getCurrentPosition(VVValue& value);
    /// One symbol: the address given to every cue (instance zeros removed),
    /// set on every cue held. kVVErrGeneric, nothing changed, otherwise.
    VVErr setAddress(const VVValue& value);
    /// The current cue's "description"; kVVErrGeneric, value unchanged,
    /// without a current cue.
    VVErr getCurrentDescription(VVValue& value);
    VVErr setCurrentDescription(const VVValue& value);
    /// The current cue's "ramp"; [0] and kVVErrGeneric without a current cue.
    VVErr getCurrentRamp(VVValue& value);
    VVErr setCurrentRamp(const VVValue& value);
    /// [pointer to the table name -> [cue]].
    VVErr getCues(VVValue& value);
    /// Sends the names to the observers of "names". kVVErrNone.
    VVErr notifyNamesObservers();

    //==========================================================================
    // List and recall.

    /// Drops every cue; no current cue; names notified. kVVErrNone.
    VVErr Clear();
    /// Nothing, [name] or [position, name]: clears and stores the cue of that
    /// name (the current one for nothing), creating and appending it when
    /// new; with a position the cue then moves there. The cue's Store answer
    /// (Move's for a position); kVVErrGeneric for an empty name.
    VVErr New(const VVValue& input, VVValue& output);
    /// Nothing, [reference] or [reference, address]: the cue's "Update".
    VVErr Update(const VVValue& input, VVValue& output);
    /// [reference, line words...]: the line for that cue, created (with the
    /// heading lines of a cue) when the name is new. The cue's answer;
    /// kVVErrGeneric for an empty input or no cue.
    VVErr Append(const VVValue& input, VVValue& output);
    /// Nothing, [reference] or [reference, address]: the cue's "Recall"
    /// (errors passed on). kVVErrGeneric when no cue is found.
    VVErr Recall(const VVValue& input, VVValue& output);
    /// Recall of the position after (before) the current one, clipped.
    VVErr RecallNext();
    VVErr RecallPrevious();
    /// As Recall, with the cue's "Output".
    VVErr Output(const VVValue& input, VVValue& output);

    //==========================================================================
    // The selection (VVCueManagerNamespace.cpp).

    /// The selection new cues store: the named selection of "namespace", or
    /// the own item, refreshed from the namespace. Not owned by the caller;
    /// valid while the manager (own item) or the process (named) lives.
    VVAddressItem* getNamespace();
    /// [address...]: selects each address (a relative one below the
    /// manager's address, "/" everything) with all below it, then sends
    /// "SelectionRefresh" to the selection's handlers. kVVErrNone.
    VVErr NamespaceSelect(const VVValue& input, VVValue& output);
    /// As NamespaceSelect, unselecting.
    VVErr NamespaceUnselect(const VVValue& input, VVValue& output);
    /// Nothing or [reference]: the selection becomes what that cue stores,
    /// then the handlers are told. kVVErrGeneric (current position 0) when
    /// no cue is found.
    VVErr NamespaceGrab(const VVValue& input, VVValue& output);

    //==========================================================================
    // List files (VVCueManagerFile.cpp); the input is [handler].

    /// One "cue" element per listed cue (attribute "name" as plain text)
    /// holding the cue's lines. kVVErrGeneric without a handler.
    VVErr WriteAsXml(const VVValue& input, VVValue& output);
    /// One node of the file: the root's start clears the list, each "cue"
    /// element makes a cue that reads the nodes up to the next one, the
    /// root's end makes the cue current before the reading current again
    /// (else the first). Nodes before the first cue are passed over; a cue
    /// without name or with a name read already is skipped with its content
    /// and a log line, and the end then answers kVVErrGeneric.
    VVErr ReadFromXml(const VVValue& input, VVValue& output);
    /// Each listed cue's block of lines, then an empty line. kVVErrGeneric
    /// without a handler.
    VVErr WriteAsText(const VVValue& input, VVValue& output);
    /// One line of the text: a flag line "cue" starts a cue that takes the
    /// lines up to the next one, the first line clears the list and the last
    /// call ends the reading as for XML. Lines before the first cue, and
    /// empty lines, are passed over; names are treated as for XML.
    VVErr ReadFromText(const VVValue& input, VVValue& output);

    //==========================================================================
    // List editing and combination (VVCueManagerEditing.cpp). A name the
    // list holds already is refused where it would come twice.

    /// [reference, destination 1..n]: moves the cue there (not clipped).
    VVErr Move(const VVValue& input, VVValue& output);
    /// Nothing or [reference]: removes the cue; no current cue afterwards.
    VVErr Delete(const VVValue& input, VVValue& output);
    /// [names...]: the new order; unknown names are dropped, and anything but
    /// every listed name exactly once is refused.
    VVErr Order(const VVValue& input, VVValue& output);
    /// [reference, new name]: renames the cue (in the list and its "name").
    VVErr Rename(const VVValue& input, VVValue& output);
    /// Nothing, [reference], [reference, copy name] or [reference, copy
    /// name, position]: appends a copy of the cue ("<name> - copy" by
    /// default), moved to the position when one is given. A copy name that is
    /// not a symbol or that is listed already is refused.
    VVErr Copy(const VVValue& input, VVValue& output);
    /// [cue, cue, float64 ratio], both cues names or both positions (1..n):
    /// the blend of the two cues at the ratio (single precision).
    VVErr Interpolate(const VVValue& input, VVValue& output);
    /// [cue, float64 factor, ...]: the weighted mix of the cues. kVVErrGeneric
    /// for an odd count or a position outside the list.
    VVErr Mix(const VVValue& input, VVValue& output);
    /// [names...]: each cue after the first keeps only what differs from the
    /// state the cues before it leave behind. The optimised lines replace the
    /// content of the cue object itself, so every holder of it sees them.
    /// kVVErrGeneric for an empty input.
    VVErr Optimize(const VVValue& input, VVValue& output);

    /// The list (names, current cue), for the file and editing code.
    VVNamedList& list() noexcept { return mList; }

private:
    /// A new cue named name at the manager's address (an empty handle when
    /// "Cue" cannot be made).
    VVObject createCue(VVSymbol name);
    /// Resolves element 0 of a non-empty input (with the search of names)
    /// and selects the current cue. kVVErrGeneric when no cue is found.
    VVErr resolveAndSelect(const VVValue& input, bool search);
    /// Recall, Update and Output: message to the resolved cue.
    VVErr sendToCue(VVSymbol message, const VVValue& input);
    VVErr selectAddresses(const VVValue& input, bool selected);
    /// Refreshes the own item from the namespace.
    void refreshOwnItem();
    /// Begins a file reading: the current name is remembered, the list
    /// cleared (names notified).
    void beginReading();
    /// Opens the cue of name that a file names (refused, with a log line,
    /// for an empty name or one read already).
    void openReadCue(VVSymbol name);
    /// Ends a file reading: the remembered or the first cue becomes current
    /// and, when there is one and handler is not null, receives the
    /// handler's current node; names are notified. kVVErrGeneric when a cue
    /// was refused.
    VVErr endReading(VVObjectBase* handler);

    VVNamedList mList{VVNamedList::Positions::clipped};
    VVSymbol mNamespace;
    VVAddress mAddress;
    std::unique_ptr<VVAddressItem> mOwnItem;
    VVObject mReturnLineCallback;
    /// The name current when a file reading started.
    VVSymbol mRememberedName;
};
