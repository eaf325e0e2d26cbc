/// Helpers of the script suites: the start-up, the lines of a script as
/// text, and a recording parameter and container for runs.
#pragma once

#include <string>
#include <vector>

#include "VVDictionaryBase.h"
#include "VVEnvironment.h"
#include "VVList.h"
#include "VVModular.h"
#include "VVModularTestSupport.h"
#include "VVObject.h"
#include "VVScript.h"
#include "VVScriptLine.h"

inline VVScript& scriptOf(const VVObject& handle) {
    return *VVScript::of(handle);
}

/// One key of a line as "key=[described value]", or "" when absent.
inline std::string keyText(const VVDictionaryBase& line, const char* key) {
    VVValue value;
    if (line.lookup(VVSymbol(key), value) != kVVErrNone)
        return "";
    return std::string(key) + "=[" + describe(value) + "]";
}

/// A line as "schema key=[...] ..." over the keys that script lines have, in
/// a fixed order; a sub-script line shows "{...}" with its sub-script's lines.
std::string lineText(const VVDictionaryBase& line);

inline std::string linesText(VVList& list) {
    std::string text;
    for (list.begin(); list.end(); list.next()) {
        const VVDictionaryBase* line = VVScriptLineOf(list.current());
        if (!text.empty())
            text += " | ";
        text += line == nullptr ? "?" : lineText(*line);
    }
    return text;
}

inline std::string lineText(const VVDictionaryBase& line) {
    std::string text(line.getSchema().c_str());
    if (line.getSchema() == VVSymbol("script")) {
        text += " " + keyText(line, "address");
        VVScript* sub = VVScript::subScriptOf(line);
        text += sub == nullptr ? " {invalid}" : " {" + linesText(sub->getLines()) + "}";
        return text;
    }
    for (const char* key : {"name", "address", "value", "unit", "ramp", "target"}) {
        const std::string part = keyText(line, key);
        if (!part.empty())
            text += " " + part;
    }
    return text;
}

/// The line at index of list, or null.
inline VVDictionaryBase* lineAt(VVList& list, unsigned int index) {
    VVValue entry;
    return list.getIndex(index, entry) == kVVErrNone ? VVScriptLineOf(entry) : nullptr;
}

/// A new script with the given lines of words appended.
inline VVObject makeScript(const std::vector<VVValue>& lines,
                           const VVValue& arguments = VVValue()) {
    VVObject script(VVSymbol("Script"), arguments);
    for (const VVValue& words : lines) {
        VVValue output;
        EXPECT_EQ(kVVErrNone, scriptOf(script).Append(words, output));
    }
    return script;
}

/// What the recording classes received, in order: "<address> <message>
/// [described input]".
inline std::vector<std::string>& scriptEvents() {
    static std::vector<std::string> sEvents;
    return sEvents;
}

/// A parameter stand-in, registered as "ScriptParameter" (so a run sets its
/// "value" as an attribute; data objects proper are tested in
/// VVScriptDataTest): attributes "value", "type", "rampFunction" and
/// "active"; "Command" records the value, unit and ramp of the line it is
/// handed; "RampSet", "RampTarget", "RampSlide" record their input. Setting
/// an attribute records "set <name>".
class VVScriptParameter : public VVObjectBase {
public:
    explicit VVScriptParameter(const VVValue& arguments)
        : VVObjectBase(arguments), type(VVSymbol("decimal")), rampFunction(VVSymbol("none")) {
        checkSetUp(registerAttribute(VVSymbol("value"), kVVDataTypeValue, &value,
                                     &VVScriptParameter::setValue));
        checkSetUp(registerAttribute(VVSymbol("type"), kVVDataTypeSymbol, &type));
        checkSetUp(registerAttribute(VVSymbol("rampFunction"), kVVDataTypeSymbol, &rampFunction));
        checkSetUp(registerAttribute(VVSymbol("active"), kVVDataTypeValue, &active,
                                     &VVScriptParameter::setActive));
        checkSetUp(registerMessage(VVSymbol("Command"), &VVScriptParameter::command));
        checkSetUp(registerMessage(VVSymbol("RampSet"), &VVScriptParameter::rampSet));
        checkSetUp(registerMessage(VVSymbol("RampTarget"), &VVScriptParameter::rampTarget));
        checkSetUp(registerMessage(VVSymbol("RampSlide"), &VVScriptParameter::rampSlide));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVScriptParameter(arguments);
    }
    static void registerClasses() {
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("ScriptParameter"), "test",
                                              &VVScriptParameter::instantiate));
    }

    std::string label;
    VVValue value;
    VVSymbol type;
    VVSymbol rampFunction;
    VVValue active;

private:
    void note(const std::string& what, const VVValue& input) {
        scriptEvents().push_back(label + " " + what + " [" + describe(input) + "]");
    }
    VVErr setValue(const VVValue& input) {
        value = input;
        // A container hands on a script line's command as a pointer to it.
        if (input.size() == 1 && input[0].type() == kVVDataTypePointer)
            scriptEvents().push_back(
                label + " set value " +
                keyText(*static_cast<const VVDictionaryBase*>(input[0].pointer()), "value"));
        else
            note("set value", input);
        return kVVErrNone;
    }
    VVErr setActive(const VVValue& input) {
        active = input;
        note("set active", input);
        return kVVErrNone;
    }
    VVErr command(const VVValue& input, VVValue&) {
        const auto* line = input.size() == 1 && input[0].type() == kVVDataTypePointer
                               ? static_cast<const VVDictionaryBase*>(input[0].pointer())
                               : nullptr;
        std::string text = "Command";
        if (line != nullptr)
            for (const char* key : {"value", "unit", "ramp"}) {
                const std::string part = keyText(*line, key);
                if (!part.empty())
                    text += " " + part;
            }
        note(text, VVValue());
        return kVVErrNone;
    }
    VVErr rampSet(const VVValue& input, VVValue&) {
        note("RampSet", input);
        return kVVErrNone;
    }
    VVErr rampTarget(const VVValue& input, VVValue&) {
        note("RampTarget", input);
        return kVVErrNone;
    }
    VVErr rampSlide(const VVValue& input, VVValue&) {
        note("RampSlide", input);
        return kVVErrNone;
    }
};
