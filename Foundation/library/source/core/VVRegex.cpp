#include "VVRegex.h"

#include <exception>

VVRegex::VVRegex(const char* expression, int subMatchIndex) : mSubMatchIndex(subMatchIndex) {
    if (expression == nullptr) {
        VVLogError("%s caught: ", "null regular expression");
        return;
    }
    try {
        mExpression = std::make_unique<std::regex>(expression, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        VVLogError("%s caught: ", error.what());
        if (error.code() == std::regex_constants::error_brack)
            VVLogError("The code was error_brack with expression \"%s\"\n", expression);
    } catch (const std::exception& error) {
        // Out of memory while compiling: the object still exists, without an
        // expression, exactly as after a syntax error.
        VVLogError("%s caught: ", error.what());
    }
}

VVRegex::~VVRegex() = default;

VVErr VVRegex::parse(Position begin, Position end) {
    mFound = false;
    if (!mExpression)
        return kVVErrGeneric;
    try {
        mFound = std::regex_search(begin, end, mResults, *mExpression);
    } catch (const std::exception&) {
        // The engine gives up on pathological input (error_complexity,
        // error_stack); report it as "not found" rather than let it escape.
        mResults = std::match_results<Position>();
        mFound = false;
    }
    return mFound ? kVVErrNone : kVVErrGeneric;
}

const std::sub_match<VVRegex::Position>* VVRegex::chosen() const {
    if (!mFound || mSubMatchIndex < 0)
        return nullptr;
    const auto index = static_cast<std::size_t>(mSubMatchIndex);
    if (index >= mResults.size())
        return nullptr;
    return &mResults[index];
}

VVRegex::Position VVRegex::begin() const {
    const auto* match = chosen();
    return match ? match->first : Position{};
}

VVRegex::Position VVRegex::end() const {
    const auto* match = chosen();
    return match ? match->second : Position{};
}
