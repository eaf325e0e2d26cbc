/// The registered class "TextHandler": writes and reads every plain-text file
/// and text buffer of the modular layer for the object of its "object"
/// attribute, one tab per nesting level.
///
/// Writing: "Write" [path] or [pointer to a VVString] sends the object
/// "WriteAsText" [handler]; the object appends complete lines, each ended by
/// a line feed and begun by tabCount tabs, to *textWriter. An object that
/// writes an inner object raises tabCount, sets "object" to it, sends "Write"
/// with no path (a nested write) and lowers tabCount again.
///
/// Reading: "Read" [path] or [pointer to a VVString] sends "ReadFromText"
/// [handler] once per line with the line in *textLine (converted by
/// VVValue::fromString(false)), its indentation in tabCount and firstLine
/// set on the first line only; then once more with an empty line and
/// lastLine set. An object that hands a line to an inner object lowers
/// tabCount, sets "object" to it and sends "Read" with no path.
///
/// Threads: one top-level call at a time, on the caller's thread; nested calls
/// re-enter on that thread. No lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVString;

class VVTextHandler : public VVObjectBase {
public:
    /// Registers "TextHandler" with the tags "text, handler".
    static VVErr registerClass();
    /// A new handler; the arguments go to VVObjectBase and are otherwise ignored.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    explicit VVTextHandler(const VVValue& arguments);
    ~VVTextHandler() override;

    /// spaceNumberForTab becomes the first element, from 1 to 127; anything
    /// else answers kVVErrInvalidValue and keeps the old count.
    VVErr setSpaceNumberForTab(const VVValue& value);

    //==========================================================================
    // Messages. Each puts "object" back, after a top-level call, to what it
    // was at the start, and leaves output as it came.

    /// [path]: the object's text replaces the file once it is complete; a
    /// failed write, flush, close or replacement answers kVVErrGeneric and
    /// leaves the old file as it was. [pointer to a VVString]: the text is
    /// appended to that string. tabCount starts at 0. Answers kVVErrGeneric,
    /// nothing sent, when "object" holds no object, the file cannot be
    /// created (also when the target is neither a regular file nor absent,
    /// or a symbolic link to no file), the pointer is null, the one element is neither, or another
    /// top-level call runs; else the first error the top-level object
    /// reported, by its answer or by an error element first in its output;
    /// else kVVErrNone. An inner object reports to the object that forwarded
    /// to it, which decides its own answer.
    /// Anything but one element: a nested write, only while a top-level write
    /// runs: sends "WriteAsText" [handler] to the object and answers the error
    /// element first in its output, else its answer. kVVErrGeneric, nothing
    /// sent, when no write runs.
    VVErr Write(const VVValue& input, VVValue& output);
    /// [path]: every line of the file, split at line feeds (the piece after
    /// the last one too, even empty); a carriage return before a line feed
    /// is dropped; lines may be of any length. [pointer to a VVString]: the
    /// text up to its NUL; without a line feed it is one line (even empty),
    /// otherwise every piece that is not empty once a carriage return before
    /// its line feed is dropped. Each line goes to the top-level object, even
    /// when a nested read changed "object" meanwhile. Answers kVVErrGeneric,
    /// nothing sent, when "object" holds no object, the file cannot be
    /// opened or is not a regular file (a FIFO or a device; the open never
    /// waits), the one element is neither, or another top-level call runs;
    /// kVVErrNone, nothing sent, for a null pointer; else the first error
    /// the object reported, every line delivered regardless; else kVVErrNone.
    /// Anything but one element: a nested read of the current line, only
    /// while a top-level read runs, answered as a nested write is.
    /// kVVErrGeneric, nothing sent, when no read runs.
    VVErr Read(const VVValue& input, VVValue& output);
    /// "Write" [filePath]; kVVErrGeneric for the empty path of a handler that
    /// wrote or read no file yet.
    VVErr WriteAgain();
    /// "Read" [filePath].
    VVErr ReadAgain();

    /// The indentation of line: leading blanks divided by spaceNumberForTab
    /// (rounded down; tabs after them do not count), else leading tabs, else
    /// 0; at most 255. Any thread.
    std::uint8_t indentationOf(std::string_view line) const noexcept;

    //==========================================================================
    // The state the object works on while it is called.

    /// The text being written: the handler's own while a file is written,
    /// else the caller's buffer. Null outside a top-level write.
    VVString* textWriter = nullptr;
    /// The current line. The object may delete it and point textLine at a
    /// value it made with new; the handler deletes whatever textLine holds
    /// after the call. Null outside "ReadFromText".
    VVValue* textLine = nullptr;
    /// While reading, the current line's indentation; while writing, the
    /// nesting depth.
    std::uint8_t tabCount = 0;
    /// The current line is the first one delivered.
    bool firstLine = false;
    /// The current call is the last-line call: no further line.
    bool lastLine = false;

    /// The file of the last top-level Write or Read of a file.
    VVSymbol getFilePath() const noexcept { return mFilePath; }

private:
    enum class State : std::uint8_t { idle, writing, reading };
    class TopLevelCall;

    VVErr writeFile(VVSymbol path);
    VVErr readFile(VVSymbol path);
    VVErr readBuffer(const VVString& text);
    /// Converts line and sends it (with the indentation) to the top-level
    /// object; then firstLine becomes false.
    void deliverLine(std::string_view line);
    /// The last-line call.
    void deliverLastLine();
    /// Sends message [handler] to the object; answers what it reported (the
    /// error element first in its output, else its answer). For the
    /// top-level object it keeps the first such error for the top-level
    /// answer.
    VVErr sendToObject(VVSymbol message, bool topLevel);

    VVObject mObject;
    VVSymbol mFilePath;
    const VVString* mTextReader = nullptr;
    std::int8_t mSpaceNumberForTab = 4;
    State mState = State::idle;
    /// The object of the running top-level call.
    VVObject mTopLevelObject;
    VVErr mFailure = kVVErrNone;
    /// [handler], the input of every send, kept for the top-level call.
    VVValue mSelf;
};
