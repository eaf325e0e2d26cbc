/// The registered class "Script": an ordered list of script lines
/// (VVScriptLine.h), a second list that holds the same commands with absolute
/// targets once the script is flattened, the sub-scripts of its "script"
/// lines, a parent and the callback that receives its dumped lines. Presets
/// and cues own one script each and drive it by its messages; the free
/// functions of VVScriptAlgorithms.h combine scripts.
///
/// A script owns the lines of its "lines" list (one pointer element each) and
/// deletes them when it is cleared, destroyed or a line is removed; a line is
/// owned by one script at a time. "flattenedLines" refers to lines of the
/// script and of its sub-scripts and owns none; its walks reach only the
/// lines that this script's own flattening and appends put there, and pass
/// over an entry whose line has been deleted since (also when a later line
/// took its address) or that other code added to the list.
///
/// Attributes: "flattened" (boolean), "lines" and "flattenedLines" (one
/// pointer element: the VVList itself), all read-only; "subScript" (hidden,
/// object: the sub-script most recently appended, and while a file is read the
/// open sub-script that takes the following lines); "parentScript" (hidden,
/// read-only, object: the script whose line holds this one).
///
/// Nesting deeper than kVVScriptMaxDepth sub-scripts is refused by every walk
/// with kVVErrOutOfBounds (the rest of the walk is done).
///
/// Threads: no lock of its own; one script, its sub-scripts and the objects
/// they reach are used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVList.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVDictionaryBase;
class VVNodeDirectory;
struct VVScriptLineMemoEntry;

/// A line of a flattened list that stands, whether it is a command, and its
/// "target" (the empty address when it has none).
struct VVScriptTargetedLine {
    VVDictionaryBase* line = nullptr;
    bool command = false;
    VVAddress target;
};

class VVScript : public VVObjectBase {
public:
    /// Registers "Script" with the tag "script".
    static VVErr registerClass();
    /// A new script made with the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Arguments of exactly one object element: that object becomes the
    /// return-line callback (any other argument gives none). Both lists start
    /// empty, the script not flattened.
    explicit VVScript(const VVValue& arguments);
    /// Deletes the lines it owns.
    ~VVScript() override;

    /// The script held by handle, or null when it holds no valid VVScript.
    static VVScript* of(const VVObject& handle) noexcept;
    /// The sub-script of a "script" line: the valid VVScript of the first
    /// element of its value, else null.
    static VVScript* subScriptOf(const VVDictionaryBase& line);

    //==========================================================================
    // Editing (VVScript.cpp).

    /// Deletes every line (releasing the sub-scripts), empties both lists, and
    /// leaves the script not flattened with no current sub-script ("subScript"
    /// would otherwise name a script no line holds). kVVErrNone.
    VVErr Clear();
    /// The words of one line, parsed by VVScriptParseLine, or one pointer
    /// element holding a ready line. A pointer that is not a live line
    /// (VVScriptIsLine) answers kVVErrInvalidValue and nothing changes; a line
    /// already owned by a script (this one included) is copied, the copy of a
    /// sub-script line with its own copy of the sub-script, and the copy is
    /// taken. Words that give no line answer kVVErrGeneric. When the script is
    /// flattened, parsed commands and sub-script lines with an absolute
    /// address get it as "target" and join "flattenedLines" (a ready line
    /// never does). output becomes [pointer to the line taken]. kVVErrNone.
    VVErr Append(const VVValue& input, VVValue& output);
    /// [address, value words...] as a command (VVScriptParseCommand), then as
    /// Append. kVVErrGeneric for an empty input.
    VVErr AppendCommand(const VVValue& input, VVValue& output);
    /// The whole input as the words of a comment (a leading "#" stays a
    /// word); output [pointer]. kVVErrNone.
    VVErr AppendComment(const VVValue& input, VVValue& output);
    /// [name, value...] as a flag; output [pointer]. kVVErrGeneric for an
    /// empty input.
    VVErr AppendFlag(const VVValue& input, VVValue& output);
    /// [address] as a new sub-script line, which also joins "flattenedLines"
    /// without a target; its sub-script becomes "subScript". kVVErrGeneric for
    /// an empty input, kVVErrOutOfBounds (nothing made) when this script is
    /// already kVVScriptMaxDepth parents deep.
    VVErr AppendScript(const VVValue& input, VVValue& output);
    /// [address A]: deletes every command of "flattenedLines" whose target is
    /// A or lies below it, taking it out of both lists of this script and of
    /// the script that owns it (a sub-script). kVVErrGeneric unless the input
    /// is one element; kVVErrNone otherwise (nothing removed when the script
    /// is not flattened).
    VVErr RemoveCommand(const VVValue& input, VVValue& output);
    /// Rebuilds "flattenedLines" from the lines, depth first: commands get
    /// the "target" of their address joined to the parent ([parent address],
    /// "/" by default), sub-script lines are replaced by their sub-script's
    /// lines, other lines stand as they are; the script becomes flattened.
    /// [absolute address, sub-script] appends that sub-script's lines at that
    /// address without emptying the list first. A sub-script line without a
    /// valid sub-script is passed over (kVVErrInvalidValue), as is one nested
    /// too deep (kVVErrOutOfBounds); the rest is flattened. Else kVVErrNone.
    VVErr Flatten(const VVValue& input, VVValue& output);
    /// Empties "flattenedLines"; the targets stay in the lines. kVVErrNone.
    VVErr Unflatten(const VVValue& input, VVValue& output);

    //==========================================================================
    // Running and dumping (VVScriptRun.cpp). Commands reach the object of the
    // node at their address in the directory of the application that the
    // address names (the local one for a relative address): a "Data" object
    // receives "Command" [pointer to the line] for the attribute "value",
    // any other object (and any other attribute) has the attribute set to
    // the line's value. An address without node or valid object is passed
    // over. An address naming an application that the manager does not know
    // stops the walk there with kVVErrGeneric, the lines before it applied.

    /// A flattened script runs RunFlattened(). Otherwise the lines, in order,
    /// with [parent address] ("/" by default) joined to relative addresses,
    /// or [parent address, container]: relative commands then go through the
    /// container's "Send" [address, pointer to [pointer to the line]] and
    /// absolute ones are not applied. A sub-script line runs its sub-script
    /// at its joined address, through the object of that node when it is a
    /// "Container"; a sub-script flattened on its own runs its flattened list
    /// there instead, as "Run" sent to it would. A sub-script's stop is this
    /// script's stop; an invalid or too deep sub-script is passed over and
    /// answered as for Flatten.
    VVErr Run(const VVValue& input, VVValue& output);
    /// Applies every command of "flattenedLines" at its target. kVVErrNone
    /// or the stop's kVVErrGeneric.
    VVErr RunFlattened();
    /// [address A]: applies the commands of "flattenedLines" whose target is A
    /// or lies below it. kVVErrGeneric unless the input is one element, or on
    /// a stop.
    VVErr RunCommand(const VVValue& input, VVValue& output);
    /// A flattened script dumps with DumpFlattened(). Otherwise sends each
    /// line as "notify" to the return-line callback: a flag as ["-", name,
    /// value...], a comment as ["#", value...], a command as [absolute
    /// address, value..., unit when it has one, "ramp" and the uint32 ramp
    /// when it has one]; a sub-script's lines follow in its place (its
    /// flattened dump when it is flattened on its own), sent to this
    /// script's callback (the sub-script's own is untouched); waits give
    /// nothing. [parent address] is joined to relative addresses.
    /// kVVErrGeneric, nothing sent, without a valid callback; an invalid or
    /// too deep sub-script as for Flatten; else kVVErrNone. A callback that
    /// releases the script's last handle still receives every line (runs
    /// likewise apply every line); the script is freed when the call ends.
    VVErr Dump(const VVValue& input, VVValue& output);
    /// Sends each command of "flattenedLines" with its target as the address,
    /// and each wait as ["WAIT", time]. kVVErrGeneric, nothing sent, without
    /// a valid callback.
    VVErr DumpFlattened();
    /// [address A]: dumps the commands of "flattenedLines" whose target is A
    /// or lies below it. kVVErrGeneric unless the input is one element or
    /// without a valid callback.
    VVErr DumpLine(const VVValue& input, VVValue& output);

    //==========================================================================
    // File forms (VVScriptFile.cpp); the input is [handler].

    /// Writes the lines as XML items at the writer's position: "flag"
    /// elements (but for the flags "preset" and "cue"), comments, "command"
    /// elements with "address", "unit" and "ramp" attributes and the value as
    /// text, and "script" elements holding the sub-script's items; waits give
    /// nothing. Values are written with symbols quoted where needed, so that
    /// reading gives them back with their types; "--" in a comment is written
    /// "- -". kVVErrGeneric when the input holds no XML handler;
    /// kVVErrOutOfBounds when a sub-script nested deeper than
    /// kVVScriptMaxDepth was left out (the rest is written).
    VVErr WriteAsXml(const VVValue& input, VVValue& output);
    /// Reads the handler's current node; nodes inside an open "script"
    /// element go to its sub-script. The start of a reading empties the
    /// script (and forgets any open sub-script). kVVErrGeneric for a
    /// "command" without a usable address, an unknown element, or a
    /// sub-script nested too deep; else kVVErrNone.
    VVErr ReadFromXml(const VVValue& input, VVValue& output);
    /// Appends the text form: the flattened list without indentation when
    /// flattened, else an empty line at depth 0 and then every line at the
    /// handler's depth, sub-scripts one tab deeper. kVVErrGeneric when the
    /// input holds no text handler; kVVErrOutOfBounds when a sub-script
    /// nested deeper than kVVScriptMaxDepth was left out (the rest is
    /// written).
    VVErr WriteAsText(const VVValue& input, VVValue& output);
    /// Takes the handler's current line: at depth 0 it is appended (a
    /// sub-script line opens that sub-script for the indented lines that
    /// follow), deeper lines go to the open sub-script one level shallower.
    /// An indented line without an open sub-script, or deeper than
    /// kVVScriptMaxDepth, is dropped with kVVErrGeneric.
    VVErr ReadFromText(const VVValue& input, VVValue& output);

    //==========================================================================
    // State, for the algorithms, presets and cues (one thread at a time).

    bool isFlattened() const noexcept { return mFlattened; }
    VVList& getLines() noexcept { return *mLines; }
    VVList& getFlattenedLines() noexcept { return *mFlattenedLines; }
    const VVObject& getReturnLineCallback() const noexcept { return mReturnLineCallback; }
    const VVObject& getSubScript() const noexcept { return mSubScript; }
    VVScript* getParentScript() const noexcept { return mParentScript; }
    /// The line of an entry of "flattenedLines" when this script put it there
    /// and it has not been deleted since; else null.
    VVDictionaryBase* flattenedLineOf(const VVValue& entry) const;
    /// As flattenedLineOf, without asking the owners' record while no line has
    /// been deleted since the top-level "Flatten".
    VVDictionaryBase* standingLineOf(const VVValue& entry) const;
    /// Keeps in lines (entries of "flattenedLines", in order) only those that
    /// flattenedLineOf would answer, under one lock for the whole walk.
    void keepFlattenedLines(std::vector<VVDictionaryBase*>& lines) const;
    /// The lines of "flattenedLines" that this script put there and that
    /// are not deleted since, in order (keepFlattenedLines over the list).
    std::vector<VVDictionaryBase*> standingFlattenedLines();
    /// The lines of standingFlattenedLines with their kind and target, from
    /// what the last "Flatten" found while that still holds (no line read
    /// then), else read from the lines.
    std::vector<VVScriptTargetedLine> standingFlattenedTargets();
    /// Takes line (a live line nobody owns) as the last of "lines"; output
    /// becomes [pointer to it]. A sub-script line makes this script its
    /// sub-script's parent. With intoFlattened, a command or sub-script line
    /// with an absolute address gets its "target" and joins "flattenedLines"
    /// while the script is flattened. kVVErrOutOfBounds, nothing taken (the
    /// caller still owns line), for a sub-script line when this script is
    /// kVVScriptMaxDepth parents deep; else kVVErrNone.
    VVErr takeLine(VVDictionaryBase* line, VVValue& output, bool intoFlattened);
    /// The number of parent scripts above this one (through "parentScript"),
    /// stopping past kVVScriptMaxDepth.
    unsigned int depth() const noexcept;

private:
    VVErr getLinesAttribute(VVValue& value);
    VVErr getFlattenedLinesAttribute(VVValue& value);
    VVErr refuseSet(const VVValue& value);
    VVErr getSubScriptAttribute(VVValue& value);
    VVErr setSubScriptAttribute(const VVValue& value);
    VVErr getParentScriptAttribute(VVValue& value);
    /// Deletes line, which this script owns; a sub-script it holds forgets
    /// this script as its parent.
    void deleteLine(VVDictionaryBase* line);
    /// Sets the parent of the sub-script held by line to this script, and
    /// answers that sub-script (null when line holds no valid script).
    VVScript* adoptSubScriptOf(const VVDictionaryBase& line);

    /// Appends walked's lines to this script's flattened list under parent.
    VVErr flattenLines(VVScript& walked, const VVAddress& parent, unsigned int depth);
    VVErr runLines(const VVAddress& parent, const VVObject& container, unsigned int depth);
    VVErr dumpLines(const VVObject& callback, const VVAddress& parent, unsigned int depth);
    /// Applies the flattened commands whose target is at or below scope (all
    /// of them for the empty address).
    VVErr runFlattenedBelow(const VVAddress& scope, bool all);
    /// Sends to callback the flattened commands whose target is at or below
    /// scope (all of them with all), and the waits with withWaits.
    VVErr dumpFlattenedBelow(const VVObject& callback, const VVAddress& scope, bool all,
                             bool withWaits);

    /// While a top-level "Flatten" refills "flattenedLines": lists line
    /// (reached under parent) as the last flattening did at this position,
    /// when its record still stands; false, nothing done, otherwise.
    bool listAsBefore(const VVScript& walked, const VVValue& entry, const VVDictionaryBase& line,
                      const VVAddress& parent);
    /// appendFlattened, and while refilling the record of what was found
    /// (line is one of walked's).
    void listLine(const VVScript& walked, const VVValue& entry, const VVDictionaryBase& line,
                  const VVScriptLineMemoEntry& found);
    /// Appends entry (of line) to "flattenedLines" with the line's tag. An
    /// earlier entry at the same address with another tag (a deleted line)
    /// leaves the list first.
    void appendFlattened(const VVValue& entry, const VVDictionaryBase* line);
    /// Empties "flattenedLines" and its tags.
    void clearFlattened();

    VVErr readXmlNode(class VVXmlHandler& handler, const VVValue& input, VVValue& output);
    /// Both answer kVVErrOutOfBounds when a sub-script nested deeper than
    /// kVVScriptMaxDepth was left out (the rest is written), else kVVErrNone.
    VVErr writeXmlLines(class VVXmlHandler& handler, unsigned int depth);
    VVErr writeTextLines(class VVTextHandler& handler, unsigned int depth);

    bool mFlattened = false;
    std::unique_ptr<VVList> mLines;
    std::unique_ptr<VVList> mFlattenedLines;
    /// Line -> the tag it had when this script put it in "flattenedLines".
    std::unique_ptr<class VVScriptLineTags> mFlattenedTags;
    VVObject mSubScript;
    /// The script whose line holds this one, as the file forms set it. Not
    /// counted (the parent owns this script through its line, so a counted
    /// handle would keep both alive); the parent resets it when it lets go of
    /// the line.
    VVScript* mParentScript = nullptr;
    VVObject mReturnLineCallback;
    /// The joins of relative addresses made by the last flattenings, so that
    /// flattening again interns no text.
    std::unique_ptr<class VVScriptJoins> mJoins;
    /// What the last top-level "Flatten" found at each position of
    /// "flattenedLines" (the line, its schema, a command's target), so that
    /// flattening the same lines again and running them read no line entry,
    /// and where the runs found the targets, fetched ahead.
    std::unique_ptr<class VVScriptLineMemo> mLineMemo;
    /// The targets written to this script's lines, by any script's
    /// flattening (a record of them holds while the count stays).
    std::uint64_t mTargetWrites = 0;
    /// The lines a top-level "Flatten" lists, tagged in one pass once it ends
    /// (kept to be reused by the next one).
    std::vector<const VVDictionaryBase*> mListedLines;
    /// VVScriptForgottenCount() when the top-level "Flatten" began: while the
    /// count stays, every line of "flattenedLines" is still standing.
    std::uint64_t mForgottenAtFlatten = 0;
    /// While a top-level "Flatten" rewrites "flattenedLines" in place, from
    /// its cursor on.
    bool mRefilling = false;
};
