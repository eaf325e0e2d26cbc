// The data object's cells of a model reference page.
#include <string_view>

#include "VVData.h"
#include "VVGlobalsCache.h"
#include "VVString.h"
#include "VVTextHandler.h"
#include "data/VVDataNames.h"
#include "file/VVHtmlText.h"

namespace {

/// One cell; its content comes from the namespace, so it is escaped.
void appendCell(VVString& text, const char* cssClass, std::string_view content) {
    text.append("\t\t\t<td class =\"");
    // Appended unescaped, unlike the content, so callers pass only fixed class names.
    text.append(cssClass);
    text.append("\">");
    VVAppendHtmlEscaped(text, content);
    text.append("</td>");
}

// An "array" gets the "N/A" cell too, although its elements are clipped to the bounds like other
// numbers. For "string" and "none", setType empties bounds still at their initial [0.0, 1.0].
bool showsBounds(VVSymbol type) {
    return type == kVVSym_integer || type == kVVSym_boolean || type == kVVSym_decimal ||
           type == kVVSym_generic;
}

} // namespace

VVErr VVData::WriteAsText(const VVValue& input, VVValue&) {
    // Empty input, or an object that is not a text handler, ends in the error below before any
    // cell is written.
    auto* handler = input.empty() ? nullptr : dynamic_cast<VVTextHandler*>(input[0].object());
    if (!handler || !handler->textWriter)
        return kVVErrGeneric;
    VVString& text = *handler->textWriter;
    appendCell(text, "instructionType", mType.c_str());
    if (showsBounds(mType)) {
        // A copy, because toString rewrites the value in place and the range must keep its numeric
        // bounds for clipping.
        VVValue bounds(mRange.bounds);
        bounds.toString(true);
        // Empty bounds, or a conversion that left no string, still give a cell, only blank, so the
        // later cells keep their columns.
        const VVString* boundsText = bounds.empty() ? nullptr : bounds[0].string();
        appendCell(text, "instructionRangeBounds", boundsText ? boundsText->c_str() : "");
    } else {
        text.append("\t\t\t<td class = \"instructionRangeBounds\"> N/A </td>");
    }
    appendCell(text, "instructionRangeClipmode", mRange.getClipmode().c_str());
    // The stored name is read, not the ramp, so writing the page does not make a deferred ramp.
    appendCell(text, "instructionRampDrive", mRampDrive.c_str());
    appendCell(text, "instructionRampFunction", rampFunction().c_str());
    appendCell(text, "instructionDataspace", mUnit.family().c_str());
    appendCell(text, "instructionDataspaceUnit", mUnit.unit().c_str());
    appendCell(text, "instructionRepetitionsFilter", mRepetitionsFilter ? "1" : "0");
    appendCell(text, "instructionDescription", mDescription.c_str());
    return kVVErrNone;
}
