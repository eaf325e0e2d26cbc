#include "VVMapperManager.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVMapperNames.h"
#include "VVObject.h"
#include "VVXmlHandler.h"

namespace {

/// The XML handler in element 0 of a file message's input, or null.
VVXmlHandler* handlerOf(const VVValue& input) {
    return !input.empty() ? dynamic_cast<VVXmlHandler*>(input[0].object()) : nullptr;
}

bool isOneSymbol(const VVValue& value) {
    return value.size() == 1 && value[0].type() == kVVDataTypeSymbol;
}

bool holds(const VVValue& names, VVSymbol name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const VVElement& e) { return e.symbol() == name; });
}

/// The read-only attributes of a mapper, which the file leaves out.
bool isReadOnlyMapperAttribute(VVSymbol name) {
    const VVMapperNames& n = vvMapperNames();
    return name == n.functionLibrary || name == n.functionSamples || name == n.functionParameters;
}

/// The attributes written first, in this order: each of the others may
/// depend on them (the bounds on the ranges found at the addresses, the
/// function parameters on the function).
const VVSymbol* const* leadingAttributes() {
    static const VVSymbol* const sLeading[] = {&vvMapperNames().input, &vvMapperNames().output,
                                               &kVVSym_function, nullptr};
    return sLeading;
}

/// value, read from text as fromXmlChar reads it, with every float64 element
/// read again at full precision: the text form keeps a float64 whole, and
/// fromXmlChar keeps only single precision. Texts holding quotes are left as
/// fromXmlChar reads them (their words do not map onto the elements).
void takeFullPrecision(std::string_view text, VVValue& value) {
    if (text.find('"') != std::string_view::npos)
        return;
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\n\r\f\v", position);
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(" \t\n\r\f\v", start);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        position = end;
    }
    if (words.size() != value.size())
        return;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (value[i].type() != kVVDataTypeFloat64)
            continue;
        double number = 0.0;
        const auto [end, error] =
            std::from_chars(words[i].data(), words[i].data() + words[i].size(), number);
        if (error == std::errc() && end == words[i].data() + words[i].size())
            value[i] = number;
    }
}

/// The value of the attribute the reader stands on; empty for an empty text.
VVValue attributeValueAt(xmlTextReaderPtr reader) {
    VVValue value;
    // An empty text answers an error and leaves value empty, which sets
    // the attribute's initial value: that is what an empty text means here.
    if (VVXmlHandler::fromXmlChar(xmlTextReaderValue(reader), value, false, false) == kVVErrNone) {
        const xmlChar* text = xmlTextReaderConstValue(reader);
        if (text != nullptr)
            takeFullPrecision(reinterpret_cast<const char*>(text), value);
    }
    return value;
}

} // namespace

VVErr VVMapperManager::registerClass() {
    return VVClassRegister(kVVSym_MapperManager, "mapper, manager", &VVMapperManager::instantiate);
}

VVObjectBase* VVMapperManager::instantiate(VVSymbol, VVValue arguments) {
    auto* manager = new VVMapperManager(arguments);
    if (manager->mConstructionError != kVVErrNone) {
        delete manager;
        return nullptr;
    }
    return manager;
}

VVMapperManager::VVMapperManager(const VVValue& arguments) : VVObjectBase(arguments) {
    const VVMapperNames& n = vvMapperNames();
    VVErr err = registerAttribute(kVVSym_address, kVVDataTypeSymbol, &mAddress,
                                  &VVMapperManager::setAddress);
    if (err == kVVErrNone)
        err = registerMessage(n.newList, &VVMapperManager::New);
    if (err == kVVErrNone)
        err = registerMessage(n.writeAsXml, &VVMapperManager::WriteAsXml);
    if (err == kVVErrNone)
        err = registerMessage(n.readFromXml, &VVMapperManager::ReadFromXml);
    mConstructionError = err;
}

VVMapperManager::~VVMapperManager() {
    (void)New(); // always kVVErrNone
}

VVErr VVMapperManager::setAddress(const VVValue& value) {
    (void)New(); // always kVVErrNone
    mAddress = !value.empty() && value[0].type() == kVVDataTypeSymbol
                   ? VVAddress(value[0].symbol().c_str())
                   : kVVAdrsEmpty;
    return kVVErrNone;
}

VVErr VVMapperManager::New() {
    // The handles are let go here, after the list's lock: a mapper freed
    // now unbinds from the namespace, which must not run under our lock.
    const VVValue held = getMappers();
    (void)mMappers.clear(); // always kVVErrNone
    return kVVErrNone;
}

VVValue VVMapperManager::getMappers() const {
    VVValue mappers;
    if (mMappers.assignToValue(mappers) != kVVErrNone)
        mappers.clear();
    return mappers;
}

//==============================================================================
// Writing.

VVErr VVMapperManager::WriteAsXml(const VVValue& input, VVValue&) {
    VVXmlHandler* handler = handlerOf(input);
    if (handler == nullptr || handler->xmlWriter == nullptr)
        return kVVErrGeneric;
    const VVObject held(handler); // the nested writes call out
    // A copy: a mapper's own writing may reach back and change the list.
    const VVValue mappers = getMappers();
    for (const VVElement& element : mappers) {
        const VVErr err = writeMapper(*handler, VVObject(element.object()));
        if (err != kVVErrNone)
            return err;
    }
    return kVVErrNone;
}

VVErr VVMapperManager::writeMapper(VVXmlHandler& handler, const VVObject& mapper) {
    if (!mapper.valid())
        return kVVErrNone;
    xmlTextWriterPtr writer = handler.xmlWriter;
    if (xmlTextWriterStartElement(writer, BAD_CAST vvMapperNames().mapper.c_str()) < 0)
        return kVVErrGeneric;
    VVValue names;
    VVErr err = mapper.attributes(names);
    if (err != kVVErrNone)
        return err;
    // The leading attributes first, then the others in the table's order.
    VVValue ordered;
    for (const VVSymbol* const* leading = leadingAttributes(); *leading != nullptr; ++leading)
        if (holds(names, **leading))
            ordered.append(**leading);
    for (const VVElement& name : names)
        if (!holds(ordered, name.symbol()) && !isReadOnlyMapperAttribute(name.symbol()))
            ordered.append(name.symbol());
    for (const VVElement& element : ordered) {
        const VVSymbol name = element.symbol();
        VVValue value;
        if (mapper.instance()->getAttributeValue(name, value) != kVVErrNone)
            continue; // an attribute that cannot be read has nothing to keep
        const std::string text = VVValueText(value, true);
        if (xmlTextWriterWriteAttribute(writer, BAD_CAST name.c_str(), BAD_CAST text.c_str()) < 0)
            return kVVErrGeneric;
    }
    // Whatever the mapper adds to its own element goes in now; the outer
    // write puts the handler's "object" back when it ends.
    err = handler.setObject(VVValue(mapper));
    VVValue ignored;
    if (err == kVVErrNone)
        err = handler.Write(VVValue(), ignored);
    if (err != kVVErrNone)
        return err;
    return xmlTextWriterEndElement(writer) < 0 ? kVVErrGeneric : kVVErrNone;
}

//==============================================================================
// Reading.

VVErr VVMapperManager::ReadFromXml(const VVValue& input, VVValue&) {
    VVXmlHandler* handler = handlerOf(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    if (handler->xmlNodeName == kVVSym_xmlHandlerReadingStarts)
        return New();
    // The end of an element written with an end tag makes nothing.
    if (handler->xmlNodeName == vvMapperNames().mapper && handler->xmlNodeStart)
        return readMapper(*handler);
    return kVVErrNone;
}

VVErr VVMapperManager::readMapper(VVXmlHandler& handler) {
    xmlTextReaderPtr reader = handler.xmlReader;
    if (reader == nullptr)
        return kVVErrGeneric;
    const VVMapperNames& n = vvMapperNames();
    // All attributes are read first: "mute" decides wherever it stands.
    struct Attribute {
        VVSymbol name;
        VVValue value;
    };
    std::vector<Attribute> attributes;
    VVSymbol mute = n.falseName;
    for (int moved = xmlTextReaderMoveToFirstAttribute(reader); moved == 1;
         moved = xmlTextReaderMoveToNextAttribute(reader)) {
        VVValue name;
        if (VVXmlHandler::fromXmlChar(xmlTextReaderName(reader), name, false, false) !=
                kVVErrNone ||
            !isOneSymbol(name))
            continue;
        VVValue value = attributeValueAt(reader);
        if (name[0].symbol() == kVVSym_mute) {
            if (isOneSymbol(value))
                mute = value[0].symbol();
            continue;
        }
        attributes.push_back({name[0].symbol(), std::move(value)});
    }
    if (xmlTextReaderMoveToElement(reader) < 0)
        return kVVErrGeneric;
    if (mute != n.falseName)
        return kVVErrNone;
    VVObject mapper;
    try {
        mapper = VVObject(kVVSym_Mapper);
    } catch (const VVException&) {
        return kVVErrInstantiationFailed;
    }
    if (!mapper.valid())
        return kVVErrInstantiationFailed;
    for (const Attribute& attribute : attributes) {
        // Only the mapper's visible attributes, the function's parameters
        // among them once "function" is set, are taken from a file.
        VVValue names;
        if (mapper.attributes(names) != kVVErrNone || !holds(names, attribute.name))
            continue;
        // A value the mapper refuses is skipped, as is a read-only attribute.
        (void)mapper.instance()->setAttributeValue(attribute.name, attribute.value);
    }
    return mMappers.append(VVValue(mapper));
}
