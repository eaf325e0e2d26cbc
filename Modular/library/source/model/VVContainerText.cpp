// The container's HTML reference page.
#include <algorithm>
#include <string_view>

#include "VVContainer.h"
#include "VVContainerNames.h"
#include "VVGlobalsCache.h"
#include "VVString.h"
#include "VVTextHandler.h"
#include "file/VVHtmlText.h"

namespace {

// The link constants are appended to the page as they stand, without VVAppendHtmlEscaped, so they
// must hold no quote, ampersand or angle bracket that would break the href attributes they are
// placed in.
constexpr const char* kDonationPage = "https://zelmio.org/donate";
constexpr const char* kSiteAddress = "https://zelmio.org";
constexpr const char* kSiteName = "zelmio.org";

/// The text form of a value (toString(true)).
std::string_view textOf(VVValue& value) {
    value.toString(true);
    const VVString* text = value.empty() ? nullptr : value[0].string();
    return text != nullptr ? text->view() : std::string_view();
}

// Appends the pieces in order and puts nothing between them, so any space or tab the page needs
// must be inside the pieces.
void appendAll(VVString& out, std::initializer_list<const char*> pieces) {
    for (const char* piece : pieces)
        out.append(piece);
}

// Neighbouring literals without a comma between them join into one rule, so the commas decide
// where an entry ends. The zmod_header rules match the id of the header block in WriteAsText, and
// tableHeading2 matches the row class in dataHeading; rename them on both sides.
constexpr const char* kFirstRules[] = {
    "\tbody {\tmargin: 0px;\tfont-family: Arial, Helvetica, sans-serif;\t}",
    "\t\th1 {\tfont-size: 24px;\tfont-weight:100;\tpadding-top: 1em;\tmargin: 0;\t}",
    "\t\t\th2 {\tfont-size: 18px;\tfont-weight:200;\tmargin: 0;\tcolor: #555;\ttext-transform: "
    "lowercase;\t}",
    "\t\th3 {\tcolor: #888;\tborder-bottom: 1px solid #333;\tfont-size: 18px;\tfont-weight:100;"
    "\tmargin-top: 20px;\tmargin-bottom: 10px;\tmargin-left: 2%;\tmargin-right: 2%;\t}",
    "\t\th4{\tcolor: #333;\tfont-size: 14px;\tfont-weight: bold;\tmargin-bottom: 0px;"
    "\tmargin-left: 2%;\tmargin-right: 2%;\t}",
    "\t\th6 {\tfont-size: 12px;\tfont-weight:100;\tline-height: 1.2;\tmargin-right: 2%;"
    "\tmargin-left: 2%;\t}",
    "\t\tp {\tfont-size: 12px;\tfont-weight:100;\tmargin: 5px 2%;\tpadding-bottom: 1em;\t}",
    "\t\tul{\tmargin-top:0;\tpadding-top:0;\t}",
    "\t\tli {\tfont-size: 12px;\tfont-weight:100;\tmargin-top: 0;\tmargin-left: 10px;"
    "\tpadding: 0em 0em 0.3em;\t}",
    "\t\timg {\tpadding: 10px 10px 0px 0px;\t}",
    "\t\t\t#zmod_header{\tdisplay: block;\tmargin: 0 0 40px 0;\t}",
    "\t\t#zmod_header img{\tfloat: left;\t}",
    "\t\t\t.objectname {\tfont-size: 24px;\tfont-weight: bold;\t}",
    "\t\t\t.moduleName {\tfont-size: 2em;\tbackground-color: #c5c5c5;\ttext-align: right;"
    "\tvertical-align: top;\tfont-weight: bold;\t}",
    "\t.moduleDescription {\tfont-size: 1em;\tbackground-color: #000000;\tcolor: #c5c5c5;"
    "\ttext-align: right;\tvertical-align: top;\t}",
    "\t\t.tableHeading2 {\tbackground-color: #eee;\ttext-align: left;\tvertical-align: top;"
    "\tfont-weight:bold;\tfont-size: 12px;\t}",
    "\t\ttable {\tborder: 0px;\twidth: 96%;\tmargin-top: 10px;\tmargin-bottom: 10px;"
    "\tmargin-left: 2%;\tfont-size: 14px;\t}",
};

// These follow the first group in the same style element, so where selectors repeat, as with ul,
// the declarations add up, and a later one would win over an equal earlier one. The
// instructionName class is the one WriteAsText puts on the cell holding a key.
constexpr const char* kSecondRules[] = {
    "\t\t.instructionName {\tfont-family: 'Courier New', Courier, mono;\tbackground-color: "
    "#edd;\tvertical-align: top;\t}",
    "\t\t.instructionType {\tfont-family: 'Times New Roman', Times, serif;\tbackground-color: "
    "#eee;\tvertical-align: top;\t}",
    "\t\t.instructionDataspace {\tfont-family: 'Times New Roman', Times, serif;"
    "\tbackground-color: #eed;\tvertical-align: top;\t}",
    "\t\t.instructionDataspaceUnit {\tfont-family: 'Times New Roman', Times, serif;"
    "\tbackground-color: #eee;\tvertical-align: top;\t}",
    "\t\t.instructionRangeBounds {\tfont-family: 'Times New Roman', Times, serif;"
    "\tbackground-color: #eed;\tvertical-align: top;\t}",
    "\t.instructionRangeClipmode {\tfont-family: 'Times New Roman', Times, serif;"
    "\tbackground-color: #eee;\tvertical-align: top;\t}",
    "\t.instructionRampDrive {\tfont-family: 'Times New Roman', Times, serif;"
    "\tbackground-color: #eed;\tvertical-align: top;\t}",
    "\t.instructionRampFunction {\tfont-family: 'Times New Roman', Times, serif;"
    "\tbackground-color: #eee;\tvertical-align: top;\t}",
    "\t.instructionRepetitionsFilter {\tfont-family: 'Times New Roman', Times, serif;"
    "\tbackground-color: #eed;\tvertical-align: top;\t}",
    "\t.instructionDescription {\tfont-family: 'Times New Roman', Times, serif;"
    "\tbackground-color: #eee;\tvertical-align: top;\t}",
    "\ttd {\tpadding-right: 5px;\tpadding-left: 5px;\t}",
    "\tul {\tlist-style-type: disc;\t}",
    "\t.patchimage {\tclear: both;\t}",
    "\t.comment {\tcolor: #6666FF;\t}",
    "\t.smallTable {\twidth: 400px;\tborder: none;\t}",
    "\tcaption {\tfont-size: 11px;\tfont-style: italic;\t}",
    "\t.filepath {\tfont-family: 'Courier New', Courier, mono;\t}",
    "\t.instruction {\tfont-family: 'Courier New', Courier, mono;\t}",
};

// The order of these cells is the column order of the three tables. WriteAsText itself writes only
// the "name" cell of a row, then sends the data object a message with the same handler, so a
// column added here needs its cell there too.
constexpr const char* kHeadingCells[] = {
    "name",          "type",      "bounds",         "clipmode",           "ramp/drive",
    "ramp/function", "dataspace", "dataspace/unit", "repetitions/filter", "description"};

/// A count as one uint16 element in its text form ("3u").
void appendCount(VVString& out, std::uint16_t count) {
    VVValue value(count);
    out.append(std::string(textOf(value)).c_str());
}

} // namespace

// Writes the whole style element, both rule groups included, at the end of text. The pointer is
// used unchecked, so it must not be null; WriteAsText calls this while the head element is still
// open.
void VVContainer::cssDefinition(VVString* text) {
    text->append("<style type=\"text/css\">");
    for (const char* rule : kFirstRules)
        text->append(rule);
    text->append("\t");
    for (const char* rule : kSecondRules)
        text->append(rule);
    text->append("\t");
    text->append("</style>");
}

// Opens a table and writes its heading row, leaving the table open. The caller has to close it:
// WriteAsText does so before the next heading, or after its loop for the last table.
void VVContainer::dataHeading(VVString* text) {
    appendAll(*text, {"\t<table>", "\t\t<tr class=\"tableHeading2\">"});
    for (const char* cell : kHeadingCells)
        appendAll(*text, {"\t\t\t<td> ", cell, " </td>"});
    text->append("\t\t<tr>");
}

// Builds the page in the string that the handler in input[0] points to. Without such a handler, or
// with a null textWriter, it answers kVVErrGeneric before touching any text. Later errors come
// from reading a service, setting the handler's object or a data object's own answer; they return
// at once, with the page as far as it was written left in the string.
VVErr VVContainer::WriteAsText(const VVValue& input, VVValue&) {
    auto* handler = input.empty() ? nullptr : dynamic_cast<VVTextHandler*>(input[0].object());
    if (handler == nullptr || handler->textWriter == nullptr)
        return kVVErrGeneric;
    VVString& out = *handler->textWriter;
    const std::string_view address(mAddress.c_str());

    // The assign drops whatever the string held before; from here on the page is only appended to,
    // so the order of the calls is the order of the page.
    out.assign("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    appendAll(out, {"<html>", "\t<head>",
                    "\t\t<meta http-equiv=\"content-type\" content=\"text/html;charset=UTF-16\">",
                    "<title>"});
    // Addresses, the description, the tags and the keys are model text and go through
    // VVAppendHtmlEscaped, since a '<' or '&' in them would otherwise be read as markup. The fixed
    // pieces are markup themselves and are appended directly.
    VVAppendHtmlEscaped(out, address);
    out.append("</title>");
    cssDefinition(&out);
    appendAll(out, {"\t</head>", "<body>", "\t<div id=\"zmod_header\">",
                    "\t<img src=\"../../../documentation/graphics/zmodular.icon.png\" "
                    "width=\"128\" height=\"128\">",
                    "\t<h1>"});
    VVAppendHtmlEscaped(out, address);
    out.append("</h1>\t<h2>");
    VVAppendHtmlEscaped(out, mDescription.c_str());
    out.append("</h2>");
    appendAll(out, {"\t<h6><a href=\"../../../documentation/html/index.html\">Table of "
                    "Contents</a> | <a href=\"../../../documentation/html/modules.html\">Index "
                    "of Modules</a> | <a href=\"../../../documentation/html/credits.html\">"
                    "Credits</a> | ",
                    "<a href=\"", kDonationPage, "\">Donate</a> | ", "<a href=\"", kSiteAddress,
                    "\">", kSiteName, "</a>", "</h6>", "\t</div>"});
    appendAll(out, {"\t<h3> Configuration </h3>", "\t<p> Tags : <code>"});
    // textOf converts its argument in place, so it works on a copy; given mTags itself, writing
    // the page would turn the attribute into text.
    VVValue tags(mTags);
    VVAppendHtmlEscaped(out, textOf(tags));
    out.append("</code> <br>");

    std::uint16_t inlets = 0;
    std::uint16_t outlets = 0;
    // Counts this container's own cache, audio and plain kinds together: one Input, one InputAudio
    // and one Output give 2 inlets and 1 outlet.
    for (const auto& [key, element] : mCache) {
        const VVSymbol name = element.object.name();
        inlets += (name == kVVSym_Input || name == kVVSym_InputAudio) ? 1 : 0;
        outlets += (name == kVVSym_Output || name == kVVSym_OutputAudio) ? 1 : 0;
    }
    out.append("\t<p>Number of signal inlets : <code> ");
    appendCount(out, inlets);
    out.append(" </code> <br/>\t<p>Number of signal outlets : <code> ");
    appendCount(out, outlets);
    out.append(" </code> <br/>");

    struct Table {
        const char* heading;
        VVSymbol service;
    };
    // The order here is the order of the sections. A data object whose service is none of these
    // three gets no row on the page.
    const Table tables[] = {{"\t<h3> Parameters </h3>", kVVSym_parameter},
                            {"\t<h3> Messages </h3>", kVVSym_message},
                            {"\t<h3> Returns </h3>", kVVSym_return}};
    bool first = true;
    for (const Table& table : tables) {
        // Each pass closes the table of the pass before it, so the first has nothing to close and
        // the third is closed after the loop.
        if (!first)
            appendAll(out, {"\t</table>", "\t<p>&nbsp;</p>"});
        first = false;
        out.append(table.heading);
        dataHeading(&out);
        // Rows follow the order of mContent, while mCache supplies the objects. Keys without a
        // cached element and objects that are not Data are passed over, and the whole list is
        // walked again for each table.
        for (const VVSymbol& key : mContent) {
            const auto found = mCache.find(key);
            if (found == mCache.end() || found->second.object.name() != kVVSym_Data)
                continue;
            const VVObject& data = found->second.object;
            VVValue service;
            if (const VVErr err = data.instance()->getAttributeValue(kVVSym_service, service);
                err != kVVErrNone)
                return err;
            // The service must be a symbol equal to the one of this table, so a parameter is
            // skipped in the Messages and Returns passes.
            if (service.empty() || service[0].type() != kVVDataTypeSymbol ||
                service[0].symbol() != table.service)
                continue;
            appendAll(out, {"\t\t<tr>", "\t\t\t<td class=\"instructionName\"> "});
            VVAppendHtmlEscaped(out, key.c_str());
            out.append("</td>");
            // The handler has to name the data object before the message is sent, because input
            // carries only the handler. Since it is the same handler, the object is given the same
            // textWriter and can continue the row after the name cell.
            if (const VVErr err = handler->setAttributeValue(kVVSym_object, VVValue(data));
                err != kVVErrNone)
                return err;
            VVValue ignored;
            if (const VVErr err = data.send(vvContainerNames().writeAsText, input, ignored);
                err != kVVErrNone)
                return err;
            out.append("\t\t<tr>");
        }
    }
    appendAll(out, {"\t</table>", "\t<p>&nbsp;</p>", "\t<h3> About Zelmio </h3>",
                    "\t<p> Zelmio is a system for creating and exchanging structured Max patches. ",
                    "\tIt consists of both a set of guidelines and an implementation of those "
                    "guidelines. ",
                    "\tFor more information please visit ", "<a href=\"", kSiteAddress, "\">",
                    kSiteName, "</a>", ". </p> ", "</body>", "</html>"});
    return kVVErrNone;
}
