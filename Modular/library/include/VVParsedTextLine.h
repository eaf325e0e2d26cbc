/// The current line of a text handler (VVTextHandler.h) parsed once, for an
/// object that reads a text and hands each line on to an inner object (a
/// preset or cue manager to its preset or cue, a preset or cue to its
/// script): the handler's line becomes one pointer element holding the
/// parsed line, so the inner objects take that line instead of parsing the
/// text again.
///
/// The line parsed here belongs to this object until taken() says an inner
/// script took it; otherwise it is deleted with this object (a line that no
/// script takes is freed, and the handler's line no longer points at it).
/// A line that was already parsed by an outer reader is left to that reader.
///
/// Threads: the handler's (one call at a time).
#pragma once

class VVDictionaryBase;
class VVTextHandler;

class VVParsedTextLine {
public:
    /// Parses the handler's current line unless it already holds a parsed
    /// line (one pointer element holding a live script line); an empty or
    /// missing line gives no line.
    explicit VVParsedTextLine(VVTextHandler& handler);
    ~VVParsedTextLine();
    VVParsedTextLine(const VVParsedTextLine&) = delete;
    VVParsedTextLine& operator=(const VVParsedTextLine&) = delete;

    /// The parsed line, or null.
    VVDictionaryBase* line() const noexcept { return mLine; }
    /// Whether this object parsed the line (and so answers for it).
    bool isOwned() const noexcept { return mOwned; }
    /// An inner script took the line: it is no longer this object's.
    void taken() noexcept { mOwned = false; }

private:
    VVTextHandler& mHandler;
    VVDictionaryBase* mLine = nullptr;
    bool mOwned = false;
};
