/// The XML handler's benchmark object: kVVXmlBenchItemCount elements of two
/// attributes written, then read back and summed, so nothing is folded away.
/// Shared by the handler's own benchmark and those that compare against it.
#pragma once

#include <libxml/xmlwriter.h>

#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"
#include "VVXmlHandler.h"

// An object for the handler to drive through two messages, with the handler itself as element 0 of
// the input. WriteAsXml emits the items through the handler's text writer; ReadFromXml picks out
// item starts and adds their two attributes to sum. Both methods must agree on the names item,
// index and level.
constexpr int kVVXmlBenchItemCount = 10000;

class VVBenchItems : public VVObjectBase {
public:
    explicit VVBenchItems(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("WriteAsXml"), &VVBenchItems::writeAsXml));
        checkSetUp(registerMessage(VVSymbol("ReadFromXml"), &VVBenchItems::readFromXml));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVBenchItems(arguments);
    }
    // Carries on across reads, since nothing here resets it. One full pass adds 50,629,104:
    // 49,995,000 from index and 634,104 from level.
    long sum = 0;

private:
    VVErr writeAsXml(const VVValue& input, VVValue&) {
        xmlTextWriterPtr w = static_cast<VVXmlHandler*>(input[0].object())->xmlWriter;
        for (int i = 0; i < kVVXmlBenchItemCount; ++i) {
            xmlTextWriterStartElement(w, BAD_CAST "item");
            xmlTextWriterWriteFormatAttribute(w, BAD_CAST "index", "%d", i);
            // Keeps level within 0 to 127: item 130 gets index 130 and level 2.
            xmlTextWriterWriteFormatAttribute(w, BAD_CAST "level", "%d", i % 128);
            xmlTextWriterEndElement(w);
        }
        return kVVErrNone;
    }
    VVErr readFromXml(const VVValue& input, VVValue&) {
        static const VVSymbol item("item"), index("index"), level("level");
        auto* handler = static_cast<VVXmlHandler*>(input[0].object());
        // Other nodes, and the end of an item, are passed over without an error.
        if (!handler->xmlNodeStart || handler->xmlNodeName != item)
            return kVVErrNone;
        // mValue is reused for level below, so index has to be added first.
        if (handler->getXmlAttribute(index, mValue, false, false) == kVVErrNone)
            sum += mValue[0].as<int>();
        if (handler->getXmlAttribute(level, mValue, false, false) == kVVErrNone)
            sum += mValue[0].as<int>();
        return kVVErrNone;
    }
    VVValue mValue;
};
