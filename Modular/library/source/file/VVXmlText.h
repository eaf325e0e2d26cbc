// The libxml2 text type, shared by the namespace file and the project file
// writers (a value's text form is VVValueText).
#pragma once

#include <libxml/xmlstring.h>

inline const xmlChar* VVXmlText(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}
