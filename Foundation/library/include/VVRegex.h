/// One compiled regular expression (ECMAScript grammar) with the result of
/// its last search and the index of the sub-match its owner cares about.
/// Searches run inside the character storage of a VVString (a
/// std::vector<char>); the positions it answers point into that storage and
/// stay meaningful only while the searched string is alive and unchanged.
/// An object keeps the result of its last search, so one object serves one
/// thread at a time.
#pragma once

#include <memory>
#include <regex>
#include <vector>

#include "VVBase.h"

class VVRegex {
public:
    /// A position in the character storage of a searched VVString.
    using Position = std::vector<char>::const_iterator;

    /// Compiles expression (ECMAScript grammar, default flags) and remembers
    /// subMatchIndex (0: the whole match, n: the n-th group). A syntax error is
    /// caught and logged with VVLogError ("%s caught: " with the error text,
    /// then, for an unbalanced bracket, "The code was error_brack with
    /// expression \"%s\"\n"); the object then exists without an expression. A
    /// null expression is refused the same way.
    VVRegex(const char* expression, int subMatchIndex);
    VVRegex(const VVRegex&) = delete;
    VVRegex& operator=(const VVRegex&) = delete;
    virtual ~VVRegex();

    /// Searches [begin, end) for the first place where the expression matches
    /// (a search, not a whole-range match) and keeps the positions. Answers
    /// kVVErrNone when a match was found, kVVErrGeneric when none was, when the
    /// expression failed to compile, or when the search gave up (an input too
    /// complex for the engine).
    VVErr parse(Position begin, Position end);

    /// Where the chosen sub-match of the last successful parse starts. An empty
    /// position (Position{}) when nothing was found, nothing was searched yet,
    /// or the chosen index is not below the number of groups plus one. A group
    /// that took no part in the match gives the library's unmatched positions.
    Position begin() const;
    /// Just after the chosen sub-match of the last successful parse; empty as
    /// for begin().
    Position end() const;

    /// True when the expression compiled.
    bool isCompiled() const noexcept { return mExpression != nullptr; }
    /// The sub-match index given at construction.
    int getSubMatchIndex() const noexcept { return mSubMatchIndex; }

protected:
    std::unique_ptr<std::regex> mExpression; ///< null when compilation failed
    std::match_results<Position> mResults;   ///< positions of the last search
    int mSubMatchIndex;
    bool mFound = false; ///< the last parse found a match

private:
    /// The chosen sub-match of the last search, or null when there is none.
    const std::sub_match<Position>* chosen() const;
};
