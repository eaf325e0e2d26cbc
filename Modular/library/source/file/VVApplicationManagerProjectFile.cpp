// The project file: every protocol's parameters for each application it
// serves, then every application's namespace element; reading it back
// restores the applications and the parameters and runs the protocols.
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVGlobalsCache.h"
#include "VVProtocol.h"
#include "VVValue.h"
#include "VVXmlHandler.h"
#include "VVXmlText.h"

namespace {

struct Names {
    VVSymbol protocol{"protocol"};
    VVSymbol application{"application"};
    VVSymbol parameterNames{"parameterNames"};
    VVSymbol applicationNames{"applicationNames"};
    VVSymbol isRegistered{"isRegistered"};
    VVSymbol applicationSelect{"ApplicationSelect"};
    VVSymbol applicationRegister{"ApplicationRegister"};
    VVSymbol applicationUnregister{"ApplicationUnregister"};
    VVSymbol objectUnregister{"ObjectUnregister"};
    VVSymbol protocolStop{"ProtocolStop"};
    VVSymbol protocolRun{"ProtocolRun"};
    VVSymbol instantiateLocal{"ApplicationInstantiateLocal"};
    VVSymbol instantiateDistant{"ApplicationInstantiateDistant"};
    VVSymbol writeAsXml{"WriteAsXml"};
    VVSymbol readFromXml{"ReadFromXml"};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

VVXmlHandler* handlerOf(const VVValue& input) {
    return !input.empty() && input[0].type() == kVVDataTypeObject
               ? dynamic_cast<VVXmlHandler*>(input[0].object())
               : nullptr;
}

/// The first element of the answer is true (a non-zero number or boolean).
bool answersTrue(const VVValue& answer) {
    return !answer.empty() && answer[0].type() != kVVDataTypeSymbol &&
           answer[0].type() != kVVDataTypeError && static_cast<bool>(answer[0]);
}

/// The attribute name of the current element as one symbol, else empty.
VVSymbol symbolAttribute(VVXmlHandler& handler, const char* name) {
    VVValue value;
    if (handler.getXmlAttribute(VVSymbol(name), value, true, false) != kVVErrNone ||
        value.size() != 1 || value[0].type() != kVVDataTypeSymbol)
        return kVVSymEmpty;
    return value[0].symbol();
}

bool contains(const VVValue& list, VVSymbol name) {
    for (const VVElement& element : list)
        if (element.type() == kVVDataTypeSymbol && element.symbol() == name)
            return true;
    return false;
}

} // namespace

//==============================================================================
// Writing.

VVErr VVApplicationManager::WriteAsXml(const VVValue& input, VVValue&) {
    VVXmlHandler* handler = handlerOf(input);
    if (handler == nullptr || handler->xmlWriter == nullptr)
        return kVVErrGeneric;
    const Names& n = names();
    bool failed = xmlTextWriterWriteComment(handler->xmlWriter, VVXmlText("protocols setup")) < 0;
    VVValue protocolNames;
    if (const VVErr err = mProtocols.getKeys(protocolNames); err != kVVErrNone)
        return err;
    for (const VVElement& name : protocolNames)
        if (!failed)
            failed = writeProtocolAsXml(handler, findProtocolHandle(name.symbol())) != kVVErrNone;
    if (!failed)
        failed =
            xmlTextWriterWriteComment(handler->xmlWriter, VVXmlText("applications namespace")) < 0;
    VVValue applicationNames;
    if (const VVErr err = mApplications.getKeys(applicationNames); err != kVVErrNone)
        return err;
    for (const VVElement& name : applicationNames) {
        if (failed)
            break;
        const VVObject application = findApplicationHandle(name.symbol());
        if (!application.valid())
            continue;
        // The application's own answer tells whether its element was written.
        VVValue unused;
        failed = handler->setAttributeValue(kVVSym_object, VVValue(application)) != kVVErrNone ||
                 application.send(n.writeAsXml, input, unused) != kVVErrNone;
    }
    return failed ? kVVErrGeneric : kVVErrNone;
}

VVErr VVApplicationManager::writeProtocolAsXml(VVObjectBase* handlerObject, VVObject protocol) {
    auto* handler = dynamic_cast<VVXmlHandler*>(handlerObject);
    if (handler == nullptr || handler->xmlWriter == nullptr || !protocol.valid())
        return kVVErrGeneric;
    const Names& n = names();
    xmlTextWriterPtr writer = handler->xmlWriter;
    bool failed = xmlTextWriterStartElement(writer, VVXmlText(n.protocol.c_str())) < 0 ||
                  xmlTextWriterWriteAttribute(writer, VVXmlText("name"),
                                              VVXmlText(protocol.name().c_str())) < 0;
    VVValue applicationNames;
    if (const VVErr err = mApplications.getKeys(applicationNames); err != kVVErrNone)
        return err;
    for (const VVElement& element : applicationNames) {
        const VVSymbol application = element.symbol();
        if (failed || !answersTrue(protocol.send(n.isRegistered, VVValue(application))))
            continue;
        // The element is named after the application: a name that is no XML
        // name would make a file no reader takes.
        if (xmlValidateName(VVXmlText(application.c_str()), 0) != 0) {
            failed = true;
            break;
        }
        VVValue unused;
        if (const VVErr err = protocol.send(n.applicationSelect, VVValue(application), unused);
            err != kVVErrNone)
            return err;
        failed = xmlTextWriterStartElement(writer, VVXmlText(application.c_str())) < 0;
        VVValue parameterNames;
        if (const VVErr err =
                protocol.instance()->getAttributeValue(n.parameterNames, parameterNames);
            err != kVVErrNone)
            return err;
        for (const VVElement& parameter : parameterNames) {
            if (failed || parameter.type() != kVVDataTypeSymbol)
                continue;
            VVValue value;
            // A parameter without a value is written empty.
            (void)protocol.instance()->getAttributeValue(parameter.symbol(), value);
            const bool quote = !(protocol.attributeType(parameter.symbol()) == kVVSym_symbol);
            failed = xmlTextWriterWriteAttribute(writer, VVXmlText(parameter.symbol().c_str()),
                                                 VVXmlText(VVValueText(value, quote).c_str())) < 0;
        }
        failed = failed || xmlTextWriterEndElement(writer) < 0;
    }
    failed = failed || xmlTextWriterEndElement(writer) < 0;
    return failed ? kVVErrGeneric : kVVErrNone;
}

//==============================================================================
// Reading.

VVErr VVApplicationManager::ReadFromXml(const VVValue& input, VVValue&) {
    VVXmlHandler* handler = handlerOf(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    const Names& n = names();
    const VVSymbol node = handler->xmlNodeName;
    if (node == kVVSym_xmlHandlerReadingStarts) {
        handler->readNodeCount = 0; // one bound for every application of the file
        startReadingProject();
        return kVVErrNone;
    }
    if (node == kVVSym_xmlHandlerReadingEnds) {
        VVValue unused;
        // A protocol that does not run again reports it itself; the file was read.
        (void)ProtocolRun(VVValue(), unused);
        mProtocolsRunningBeforeRead.clear();
        return kVVErrNone;
    }
    if (node == kVVSym_comment)
        return kVVErrNone;
    if (node == n.protocol)
        return readProtocolElement(handler);
    if (mProtocolBeingRead.valid())
        return readProtocolParameters(handler);
    return readApplicationNode(handler);
}

void VVApplicationManager::startReadingProject() {
    const Names& n = names();
    VVValue protocolNames;
    // Fails only when memory runs out, leaving fewer protocols.
    (void)mProtocols.getKeys(protocolNames);
    mProtocolsRunningBeforeRead.clear();
    for (const VVElement& name : protocolNames) {
        auto* unit = dynamic_cast<VVProtocol*>(findProtocolHandle(name.symbol()).instance());
        if (unit != nullptr && unit->isRunning())
            mProtocolsRunningBeforeRead.push_back(name);
    }
    VVValue unused;
    (void)ProtocolStop(VVValue(), unused); // a protocol that does not stop reports it itself

    VVValue applicationNames;
    // Fails only when memory runs out, leaving fewer applications.
    (void)mApplications.getKeys(applicationNames);
    // Every name a protocol holds goes, also one without an application (a
    // file's parameters for an application it does not describe): the file
    // registers again what it names.
    for (const VVElement& protocolName : protocolNames) {
        const VVObject protocol = findProtocolHandle(protocolName.symbol());
        VVValue held;
        if (protocol.instance() == nullptr ||
            protocol.instance()->getAttributeValue(n.applicationNames, held) != kVVErrNone)
            continue;
        for (const VVElement& application : held)
            (void)protocol.send(n.applicationUnregister, VVValue(application), unused);
    }
    // The distant applications are forgotten without a release notification;
    // each is the object of its own root node, a reference taken off here so
    // that the application and its directory are really freed.
    for (const VVElement& name : applicationNames) {
        const VVObject application = findApplicationHandle(name.symbol());
        if (application == mApplicationLocal)
            continue;
        (void)mApplications.remove(name.symbol()); // always kVVErrNone; an absent entry is fine
        (void)application.send(n.objectUnregister, VVValue(kVVAdrsRoot), unused);
    }
    mProtocolBeingRead = VVObject();
    mApplicationBeingRead = VVObject();
}

VVErr VVApplicationManager::abandonReading(VVErr err) {
    VVValue unused;
    for (const VVElement& name : mProtocolsRunningBeforeRead)
        // A protocol that does not run again reports it itself.
        (void)ProtocolRun(VVValue(name), unused);
    mProtocolsRunningBeforeRead.clear();
    mProtocolBeingRead = VVObject();
    mApplicationBeingRead = VVObject();
    return err;
}

VVErr VVApplicationManager::readProtocolElement(VVObjectBase* handlerObject) {
    auto& handler = static_cast<VVXmlHandler&>(*handlerObject);
    const VVSymbol name = symbolAttribute(handler, "name");
    if (!handler.xmlNodeStart && mProtocolBeingRead.valid()) {
        VVValue current;
        // A file is read as far as it goes: a step refused here leaves that setting as it was.
        (void)mProtocolBeingRead.instance()->getAttributeValue(kVVSym_name, current);
        if (!current.empty() && current[0].symbol() == name) {
            mProtocolBeingRead = VVObject();
            return kVVErrNone;
        }
    }
    const VVObject protocol = findProtocolHandle(name);
    if (protocol.valid() && !handler.xmlNodeIsEmpty)
        mProtocolBeingRead = protocol;
    return kVVErrNone;
}

VVErr VVApplicationManager::readProtocolParameters(VVObjectBase* handlerObject) {
    auto& handler = static_cast<VVXmlHandler&>(*handlerObject);
    if (!handler.xmlNodeStart)
        return kVVErrNone;
    const Names& n = names();
    const VVValue application(handler.xmlNodeName);
    VVValue answer;
    const VVErr registered = mProtocolBeingRead.send(n.applicationRegister, application, answer);
    // A refusal is an error element at the head of the answer, or an error
    // after which the protocol does not hold the name: a name it holds
    // already (two elements for one application) answers kVVErrGeneric too,
    // and its parameters are still taken.
    if (!answer.empty() && answer[0].type() == kVVDataTypeError && answer[0].error() != kVVErrNone)
        return abandonReading(answer[0].error());
    if (registered != kVVErrNone &&
        !answersTrue(mProtocolBeingRead.send(n.isRegistered, application)))
        return abandonReading(registered);
    VVValue unused;
    // A file is read as far as it goes: a step refused here leaves that setting as it was.
    (void)mProtocolBeingRead.send(n.applicationSelect, application, unused);

    // Only the protocol's parameters are taken from a file, never its other
    // attributes (its running state, its mode, its monitoring).
    VVObjectBase& protocol = *mProtocolBeingRead.instance();
    VVValue parameterNames;
    // A file is read as far as it goes: a step refused here leaves that setting as it was.
    (void)protocol.getAttributeValue(n.parameterNames, parameterNames);
    xmlTextReaderPtr reader = handler.xmlReader;
    xmlTextReaderMoveToElement(reader);
    while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
        VVValue parameter;
        // A file is read as far as it goes: a step refused here leaves that setting as it was.
        (void)VVXmlHandler::fromXmlChar(xmlTextReaderName(reader), parameter, false, false);
        if (parameter.size() != 1 || parameter[0].type() != kVVDataTypeSymbol ||
            !contains(parameterNames, parameter[0].symbol()))
            continue;
        const VVSymbol name = parameter[0].symbol();
        VVValue value;
        // A file is read as far as it goes: a step refused here leaves that setting as it was.
        (void)VVXmlHandler::fromXmlChar(xmlTextReaderValue(reader), value,
                                        protocol.getAttributeType(name) == kVVSym_symbol, false);
        (void)protocol.setAttributeValue(name, value);
    }
    xmlTextReaderMoveToElement(reader);
    return kVVErrNone;
}

VVErr VVApplicationManager::readApplicationNode(VVObjectBase* handlerObject) {
    auto& handler = static_cast<VVXmlHandler&>(*handlerObject);
    const Names& n = names();
    if (handler.xmlNodeName == n.application) {
        const VVSymbol name = symbolAttribute(handler, "name");
        if (!handler.xmlNodeStart) {
            if (mApplicationBeingRead.valid()) {
                VVValue current;
                // A file is read as far as it goes: a step refused here leaves that setting as it
                // was.
                (void)mApplicationBeingRead.instance()->getAttributeValue(kVVSym_name, current);
                if (!current.empty() && current[0].symbol() == name) {
                    mApplicationBeingRead = VVObject();
                    return kVVErrNone;
                }
            }
        } else if (name == kVVSymEmpty) {
            // A nameless element names no application: one made under the
            // empty name could be neither found nor released again.
            VVLogError("VVApplicationManager::ReadFromXml : an application without a name is "
                       "skipped\n");
            mApplicationBeingRead = VVObject();
            return kVVErrNone;
        } else {
            mApplicationBeingRead = findApplicationHandle(name);
            if (!mApplicationBeingRead.valid()) {
                const VVSymbol type = symbolAttribute(handler, "type");
                VVValue made;
                const VVErr err =
                    (type == kVVSym_local ? ApplicationInstantiateLocal(VVValue(name), made)
                                          : ApplicationInstantiateDistant(VVValue(name), made));
                mApplicationBeingRead = err == kVVErrNone && !made.empty()
                                            ? static_cast<VVObject>(made[0])
                                            : VVObject();
            }
            if (handler.xmlNodeIsEmpty)
                mApplicationBeingRead = VVObject();
        }
    }
    if (!mApplicationBeingRead.valid())
        return kVVErrNone;
    // The application reads the node itself; a refusal (a bound passed)
    // ends the reading of the document.
    // A file is read as far as it goes: a step refused here leaves that setting as it was.
    (void)handler.setAttributeValue(kVVSym_object, VVValue(mApplicationBeingRead));
    VVValue unused;
    const VVErr err =
        mApplicationBeingRead.send(n.readFromXml, VVValue(VVObject(&handler)), unused);
    return err == kVVErrNone ? kVVErrNone : abandonReading(err);
}
