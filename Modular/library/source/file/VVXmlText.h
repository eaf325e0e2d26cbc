// Small helpers shared by the namespace file and the project file writers.
#pragma once

#include <libxml/xmlstring.h>

#include <string>

#include "VVString.h"
#include "VVValue.h"

/// The value's text form, elements separated by one space (symbols holding a
/// space in double quotes when quote is set).
inline std::string VVXmlTextForm(const VVValue& value, bool quote) {
    VVValue text(value);
    text.toString(quote);
    if (text.empty())
        return std::string();
    if (text[0].type() == kVVDataTypeSymbol)
        return text[0].symbol().c_str();
    const VVString written = text[0];
    return std::string(written.view());
}

inline const xmlChar* VVXmlText(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}
