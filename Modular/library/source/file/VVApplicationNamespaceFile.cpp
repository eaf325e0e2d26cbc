// The application namespace file: one element "application" with the
// application's header and one "node" element per node of its directory,
// written through the XML handler's writer and read back node by node.
#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVBase.h"
#include "VVGlobalsCache.h"
#include "VVMirror.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVProtocol.h"
#include "VVString.h"
#include "VVValue.h"
#include "VVXmlHandler.h"
#include "VVXmlText.h"

namespace {

struct Names {
    VVSymbol application{"application"};
    VVSymbol node{"node"};
    VVSymbol conversionTable{"conversionTable"};
    VVSymbol entry{"entry"};
    VVSymbol convert{"convert"};
    VVSymbol appKey{"App"};
    VVSymbol vvKey{"VV"};
    VVSymbol appName{"appName"};
    VVSymbol vvName{"vvName"};
    VVSymbol author{"author"};
    VVSymbol version{"version"};
    VVSymbol learn{"learn"};
    VVSymbol cachedAttributes{"cachedAttributes"};
    VVSymbol attributeCache{"AttributeCache"};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

/// The classes whose attributes a node element carries.
bool carriesAttributes(VVSymbol className) {
    static const std::array<VVSymbol, 7> sClasses = {
        kVVSym_Data,   kVVSym_Mirror,     kVVSym_Container,  kVVSym_Input,
        kVVSym_Output, kVVSym_InputAudio, kVVSym_OutputAudio};
    for (const VVSymbol& name : sClasses)
        if (name == className)
            return true;
    return false;
}

/// Attributes a node element never carries: the value and the internals of
/// an object (its callback, its place, its activity), which no file sets.
bool isLeftOut(VVSymbol name) {
    static const std::array<VVSymbol, 11> sNames = {
        kVVSym_description, kVVSym_value,        kVVSym_address,    kVVSym_bypass,
        kVVSym_monitorIn,   kVVSym_monitorOut,   kVVSym_rampStatus, kVVSym_baton,
        kVVSym_object,      kVVSym_notification, kVVSym_function};
    for (const VVSymbol& leftOut : sNames)
        if (leftOut == name)
            return true;
    return false;
}

/// Hidden, pointer and object attributes belong to the process only.
bool isInternal(VVObjectBase& object, VVSymbol name) {
    VVAttribute* record = nullptr;
    if (object.findAttribute(name, &record) != kVVErrNone)
        return false;
    return record->isHidden() || record->getType() == kVVDataTypePointer ||
           record->getType() == kVVDataTypeObject;
}

/// Collects the first failure of a series of writer calls (negative answers).
class WriterCheck {
public:
    explicit WriterCheck(xmlTextWriterPtr writer) : mWriter(writer) {}
    void check(int result) {
        if (result < 0)
            mFailed = true;
    }
    void startElement(VVSymbol name) {
        check(xmlTextWriterStartElement(mWriter, VVXmlText(name.c_str())));
    }
    void endElement() { check(xmlTextWriterEndElement(mWriter)); }
    void attribute(const char* name, const std::string& value) {
        check(xmlTextWriterWriteAttribute(mWriter, VVXmlText(name), VVXmlText(value.c_str())));
    }
    void comment(const std::string& text) {
        check(xmlTextWriterWriteFormatComment(mWriter, "%s", text.c_str()));
    }
    VVErr result() const { return mFailed ? kVVErrGeneric : kVVErrNone; }

private:
    xmlTextWriterPtr mWriter;
    bool mFailed = false;
};

VVXmlHandler* handlerOf(const VVValue& input) {
    return !input.empty() && input[0].type() == kVVDataTypeObject
               ? dynamic_cast<VVXmlHandler*>(input[0].object())
               : nullptr;
}

/// One symbol parsed from the attribute, or the empty symbol.
VVSymbol symbolAttribute(VVXmlHandler& handler, VVSymbol name, bool quote) {
    VVValue value;
    if (handler.getXmlAttribute(name, value, quote, false) != kVVErrNone || value.size() != 1 ||
        value[0].type() != kVVDataTypeSymbol)
        return kVVSymEmpty;
    return value[0].symbol();
}

/// What an element's attribute holds.
enum class AttributeText { missing, empty, text };

/// The attribute's text as one symbol, as the handler's quoted reading
/// answers it, without the copy that quoting makes. Text untouched unless
/// it answers text; a text that is empty or begins with a line feed answers
/// empty. The reader stays on the attribute.
AttributeText quotedAttribute(VVXmlHandler& handler, VVSymbol name, VVSymbol& text) {
    if (handler.xmlReader == nullptr ||
        xmlTextReaderMoveToAttribute(handler.xmlReader, VVXmlText(name.c_str())) != 1)
        return AttributeText::missing;
    const auto* raw = reinterpret_cast<const char*>(xmlTextReaderConstValue(handler.xmlReader));
    if (raw == nullptr || raw[0] == '\0' || raw[0] == '\n')
        return AttributeText::empty;
    text = VVSymbol(raw);
    return AttributeText::text;
}

/// True when every level of the relative address text names one node: a
/// level without name (empty, ".", "..", ".2") or holding a '*' would make a
/// node no address reaches, or one that stands for many.
bool namesPlainLevels(std::string_view text) {
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view level = text.substr(start, end - start);
        if (level.substr(0, level.find('.')).empty() ||
            level.find('*') != std::string_view::npos)
            return false;
        if (end == text.size())
            return true;
        start = end + 1;
    }
}

/// The last levels of address below the fold, as a relative address.
VVAddress levelsBelow(VVAddress address, int levels) {
    std::vector<VVSymbol> parts;
    for (int i = 0; i < levels && !address.isEmpty(); ++i) {
        parts.push_back(address.getNameInstance());
        address = address.getParent();
    }
    std::string relative;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!relative.empty())
            relative += '/';
        relative += part->c_str();
    }
    return VVAddress(relative.c_str());
}

} // namespace

//==============================================================================
// Writing.

VVErr VVApplication::WriteAsXml(const VVValue& input, VVValue&) {
    VVXmlHandler* handler = handlerOf(input);
    if (handler == nullptr || handler->xmlWriter == nullptr)
        return kVVErrGeneric;
    WriterCheck writer(handler->xmlWriter);
    writer.startElement(names().application);
    writer.attribute("name", mName.c_str());
    writer.attribute("author", mAuthor.c_str());
    writer.attribute("version", mVersion.c_str());
    writer.attribute("type", mType.c_str());
    if (mType == kVVSym_mirror)
        writer.attribute("cachedAttributes", VVValueText(cachedAttributeNames(), false));
    VVErr err = writer.result();
    if (err == kVVErrNone)
        err = writeNodeAsXml(*handler, mDirectory->getRoot());
    writer.endElement();
    return err != kVVErrNone ? err : writer.result();
}

namespace {

/// What the writer needs of one node, copied under the directory lock: the
/// objects are then read (a mirror's may ask its distant application)
/// without it.
struct WrittenNode {
    std::string nameInstance;
    VVObject object;
    std::size_t depth;
};

} // namespace

VVErr VVApplication::writeNodeAsXml(VVXmlHandler& handler, VVNode* node) {
    std::vector<WrittenNode> written;
    VVValue cachedNames;
    {
        std::scoped_lock lock(mDirectoryMutex);
        // Fails only when memory runs out, leaving fewer names.
        (void)mCachedAttributes.getKeys(cachedNames);
        // A node before its children, in their order, without recursion.
        std::vector<std::pair<VVNode*, std::size_t>> pending{{node, 0}};
        while (!pending.empty()) {
            const auto [next, depth] = pending.back();
            pending.pop_back();
            std::string nameInstance = next->getName().c_str();
            if (!(next->getInstance() == kVVSymEmpty))
                nameInstance += std::string(".") + next->getInstance().c_str();
            written.push_back({std::move(nameInstance), next->getObject(), depth});
            const std::vector<VVNode*>& children = next->getChildNodes();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.emplace_back(*child, depth + 1);
        }
    }
    auto isCachedName = [&](VVSymbol name) {
        return std::any_of(cachedNames.begin(), cachedNames.end(),
                           [&](const VVElement& e) { return e.symbol() == name; });
    };
    WriterCheck writer(handler.xmlWriter);
    // The nodes whose elements are open, with whether each wrote one (the
    // node holding the application writes none, its children still do).
    std::vector<std::pair<std::size_t, bool>> open;
    auto closeTo = [&](std::size_t depth) {
        while (!open.empty() && open.back().first >= depth) {
            if (open.back().second)
                writer.endElement();
            open.pop_back();
        }
    };
    for (const WrittenNode& entry : written) {
        if (writer.result() != kVVErrNone)
            break;
        closeTo(entry.depth);
        const VVObject& object = entry.object;
        VVSymbol objectName;
        if (object.valid()) {
            objectName = object.name();
            if (const auto* mirror = dynamic_cast<const VVMirror*>(object.instance()))
                objectName = mirror->getName();
        }
        const bool hasElement = !(objectName == kVVSym_Application);
        open.emplace_back(entry.depth, hasElement);
        if (!hasElement)
            continue;
        // Whenever it can be read, "none" included: a reader of the file
        // sees which objects carry a description at all.
        VVValue description;
        if (mType != kVVSym_mirror && object.valid() &&
            object.instance()->getAttributeValue(kVVSym_description, description) == kVVErrNone)
            writer.comment(VVValueText(description, false));
        writer.startElement(names().node);
        writer.attribute("address", entry.nameInstance);
        if (!(objectName == kVVSymEmpty))
            writer.attribute("object", objectName.c_str());
        if (object.valid() && carriesAttributes(objectName)) {
            VVObjectBase& instance = *object.instance();
            VVValue attributeNames;
            if (const VVErr err = instance.getAttributeNames(attributeNames); err != kVVErrNone)
                return err;
            for (const VVElement& element : attributeNames) {
                const VVSymbol name = element.symbol();
                if (isLeftOut(name) || isInternal(instance, name) ||
                    (mType == kVVSym_mirror && !isCachedName(name)))
                    continue;
                VVValue value;
                if (instance.getAttributeValue(name, value) != kVVErrNone || value.empty())
                    continue;
                const std::string text = VVValueText(value, true);
                if (!text.empty())
                    writer.attribute(name.c_str(), text);
            }
        }
    }
    closeTo(0);
    return writer.result();
}

//==============================================================================
// Reading.

VVErr VVApplication::ReadFromXml(const VVValue& input, VVValue&) {
    VVXmlHandler* handler = handlerOf(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    const Names& n = names();
    const VVSymbol element = handler->xmlNodeName;
    if (element == kVVSym_xmlHandlerReadingStarts) {
        // A new document: nothing of an earlier file's fold goes on, and its
        // nodes are counted from none.
        handler->readNodeCount = 0;
        mReadingStopped = false;
        mFoldAddress = kVVAdrsEmpty;
        mFoldCount = 0;
        return kVVErrNone;
    }
    if (mReadingStopped)
        return kVVErrGeneric;
    if (element == kVVSym_xmlHandlerReadingEnds || element == kVVSym_xmlHandlerReadingComment)
        return kVVErrNone;
    if (element == n.application) {
        if (handler->xmlNodeStart)
            return readApplicationHeader(*handler);
        return kVVErrNone;
    }
    if (element == n.conversionTable) {
        if (handler->xmlNodeStart)
            (void)mAppNames.clear(); // always kVVErrNone
        return kVVErrNone;
    }
    if (element == n.entry) {
        if (handler->xmlNodeStart)
            readConversion(*handler, n.appKey, n.vvKey, false);
        return kVVErrNone;
    }
    if (element == n.convert) {
        if (handler->xmlNodeStart)
            readConversion(*handler, n.appName, n.vvName, true);
        return kVVErrNone;
    }
    return readNodeFromXml(*handler);
}

VVErr VVApplication::readApplicationHeader(VVXmlHandler& handler) {
    const Names& n = names();
    // Refused for the local application, whose directory stays refused for the local application,
    // whose directory stays.
    (void)DirectoryClear();
    mReadingAddress = kVVAdrsRoot;
    mReadingAddresses.clear();
    mFoldAddress = kVVAdrsEmpty;
    mFoldCount = 0;
    mReadingStopped = false;
    // A file describes a distant application; it never turns one into the
    // local application, nor the local one into a distant one.
    const VVSymbol type = symbolAttribute(handler, kVVSym_type, false);
    if ((type == kVVSym_mirror || type == kVVSym_proxy) && !(mType == kVVSym_local))
        mType = type;
    VVValue value;
    if (handler.getXmlAttribute(n.author, value, true, false) == kVVErrNone && value.size() == 1)
        mAuthor = value[0].symbol();
    const VVSymbol version = symbolAttribute(handler, n.version, false);
    if (!(version == kVVSymEmpty))
        mVersion = version;
    for (const VVSymbol& flag : {kVVSym_debug, n.learn}) {
        VVValue flagValue;
        if (handler.getXmlAttribute(flag, flagValue, false, false) == kVVErrNone &&
            flagValue.size() == 1 && flagValue[0].type() != kVVDataTypeSymbol)
            // A flag the application refuses keeps its value; the rest of the file is read.
            (void)setAttributeValue(flag, flagValue);
    }
    VVValue cached;
    // Only a mirror caches attributes: for the others the file's list is ignored.
    if (handler.getXmlAttribute(n.cachedAttributes, cached, false, false) == kVVErrNone)
        (void)setCachedAttributes(cached);
    return kVVErrNone;
}

void VVApplication::readConversion(VVXmlHandler& handler, VVSymbol appAttribute,
                                   VVSymbol vvAttribute, bool bothRequired) {
    VVValue app;
    VVValue vv;
    const bool hasApp = handler.getXmlAttribute(appAttribute, app, false, false) == kVVErrNone;
    const bool hasVV = handler.getXmlAttribute(vvAttribute, vv, false, false) == kVVErrNone;
    if (bothRequired && (!hasApp || !hasVV || app.size() != 1 || vv.size() != 1 ||
                         app[0].type() != kVVDataTypeSymbol || vv[0].type() != kVVDataTypeSymbol))
        return;
    const VVSymbol appText(VVValueText(app, false).c_str());
    const VVSymbol vvText(VVValueText(vv, false).c_str());
    // Always kVVErrNone; an absent entry is fine Fails only when memory runs out; the name is then
    // not translated.
    (void)mAppNames.remove(appText);
    (void)mAppNames.append(appText, vv);
    // Always kVVErrNone; an absent entry is fine Fails only when memory runs out; the name is then
    // not translated.
    (void)mVVNames.remove(vvText);
    (void)mVVNames.append(vvText, app);
}

VVObject VVApplication::makeReadObject(VVXmlHandler& handler, VVProtocol* protocol,
                                       VVAddress address, VVSymbol objectName,
                                       std::vector<VVSymbol>& leftOut) {
    if (mType == kVVSym_mirror)
        return appendMirrorObject(protocol, address, objectName, VVValue());
    if (!(mType == kVVSym_proxy))
        return VVObject();
    if (objectName == kVVSym_Data) {
        const VVSymbol service = symbolAttribute(handler, kVVSym_service, false);
        if (service == kVVSymEmpty)
            return VVObject();
        VVObject data = appendProxyData(protocol, address, service);
        leftOut.push_back(kVVSym_service);
        const VVSymbol type = symbolAttribute(handler, kVVSym_type, false);
        if (!(type == kVVSymEmpty)) {
            // A type the data refuses keeps its default; the rest of the file is read.
            (void)data.instance()->setAttributeValue(kVVSym_type, VVValue(type));
            leftOut.push_back(kVVSym_type);
        }
        return data;
    }
    if (objectName == kVVSym_Container)
        return appendProxyContainer(protocol, address);
    if (objectName == kVVSymEmpty || objectName == kVVSym_none) {
        std::scoped_lock lock(mDirectoryMutex);
        VVNode* node = nullptr;
        bool newInstance = false;
        // A node that cannot be made leaves it out of the tree, where lookups find nothing.
        (void)mDirectory->VVNodeCreate(address, VVObject(), nullptr, &node, &newInstance);
    }
    return VVObject();
}

VVErr VVApplication::readNodeFromXml(VVXmlHandler& handler) {
    const Names& n = names();
    if (!handler.xmlNodeStart) {
        if (mReadingAddresses.empty()) {
            mReadingAddress = mReadingAddress.getParent();
        } else {
            mReadingAddress = mReadingAddresses.back();
            mReadingAddresses.pop_back();
        }
        return kVVErrNone;
    }
    const VVAddress elementParent = mReadingAddress;

    bool isInstance = false;
    VVSymbol relative = handler.xmlNodeName;
    const AttributeText addressText = quotedAttribute(handler, kVVSym_address, relative);
    if (addressText == AttributeText::text && relative == kVVSym_instance) {
        isInstance = true;
    } else if (addressText == AttributeText::empty || !namesPlainLevels(relative.c_str())) {
        VVLogError("VVApplication::readNodeFromXml : the address \"%s\" below %s is refused, "
                   "reading stops\n",
                   relative.c_str(), mReadingAddress.c_str());
        return stopReading(nullptr);
    } else {
        mReadingAddress = mReadingAddress.appendAddress(VVAddress(relative.c_str()));
    }

    // The reading address bounds the depth the file may reach, as discovery
    // bounds it: a deeper tree only costs the walks over it.
    if (mReadingAddress.countSeparator() + (isInstance ? 1u : 0u) > kVVDistantDepthLimit)
        return stopReading("lies too deep");

    std::int64_t count = 1;
    std::int64_t instances = 1;
    VVValue instanceValue;
    if (handler.getXmlAttribute(kVVSym_instance, instanceValue, false, false) == kVVErrNone) {
        if (instanceValue.size() == 1 && instanceValue[0].type() == kVVDataTypeInt32) {
            instances = instanceValue[0].as<std::int32_t>();
            if (!isInstance) {
                mReadingAddress = mReadingAddress.appendInstance(VVSymbol("1"));
                if (!handler.xmlNodeIsEmpty) {
                    mFoldAddress = mReadingAddress;
                    mFoldCount = static_cast<std::int32_t>(instances);
                    VVLogMessage("VVApplication::readNodeFromXml : %s is a fold address to "
                                 "duplicate %d times\n",
                                 mFoldAddress.c_str(), mFoldCount);
                }
            }
        }
    } else if (!mFoldAddress.isEmpty() && mReadingAddress == mFoldAddress) {
        VVLogMessage("VVApplication::readNodeFromXml : %s fold address ends\n",
                     mReadingAddress.c_str());
        mFoldAddress = kVVAdrsEmpty;
        mFoldCount = 0;
    }

    std::int8_t depth = 0;
    const bool folded = !mFoldAddress.isEmpty() && !(mReadingAddress == mFoldAddress) &&
                        mReadingAddress.compare(mFoldAddress, depth) == kVVAddressLower;
    if (folded)
        count = mFoldCount;
    if (count * instances > kVVNamespaceElementNodeLimit) {
        VVLogError("VVApplication::readNodeFromXml : %s would make %lld nodes, reading stops\n",
                   mReadingAddress.c_str(), static_cast<long long>(count * instances));
        return stopReading(nullptr);
    }

    // Only distant applications make objects; the local one only follows the
    // addresses.
    const bool makesObjects = mType == kVVSym_mirror || mType == kVVSym_proxy;
    const VVObject protocol = makesObjects ? firstProtocol() : VVObject();
    auto* unit = dynamic_cast<VVProtocol*>(protocol.instance());
    // The bound of the whole reading, over every element and application.
    if (unit != nullptr) {
        const VVApplicationManager* manager = VVModularApplicationManager;
        const std::int64_t limit =
            manager != nullptr ? manager->getReadNodeLimit() : kVVReadNodeLimit;
        if (handler.readNodeCount + count * instances > limit) {
            VVLogError("VVApplication::readNodeFromXml : %s would pass the %lld nodes one reading "
                       "may make, reading stops\n",
                       mReadingAddress.c_str(), static_cast<long long>(limit));
            return stopReading(nullptr);
        }
        handler.readNodeCount += count * instances;
    }
    const VVSymbol objectName =
        unit != nullptr ? symbolAttribute(handler, kVVSym_object, false) : kVVSymEmpty;
    for (std::int64_t i = 1; unit != nullptr && i <= count; ++i) {
        const VVAddress foldInstance =
            folded ? mFoldAddress.appendInstance(VVSymbol(std::to_string(i).c_str()))
                   : kVVAdrsEmpty;
        for (std::int64_t j = 1; j <= instances; ++j) {
            VVAddress address =
                isInstance ? mReadingAddress.appendAddress(VVAddress(std::to_string(j).c_str()))
                           : mReadingAddress;
            if (folded && depth > 0)
                address = foldInstance.appendAddress(levelsBelow(address, depth + isInstance));
            std::vector<VVSymbol> leftOut;
            const VVObject made = makeReadObject(handler, unit, address, objectName, leftOut);
            if (!made.valid())
                continue;
            if (mType == kVVSym_mirror) {
                for (const VVElement& name : cachedAttributeNames())
                    if (made.instance()->findAttribute(name.symbol(), nullptr) == kVVErrNone) {
                        VVValue unused;
                        // An attribute the object cannot cache is asked of the peer instead.
                        (void)made.send(n.attributeCache, VVValue(name.symbol()), unused);
                    }
            }
            setReadAttributes(handler, *made.instance(), leftOut);
        }
    }

    // An empty element has no end event: the address goes back now. Going
    // back to where the element began (rather than one level up) keeps
    // instance elements and addresses of several levels in their place.
    if (handler.xmlNodeIsEmpty)
        mReadingAddress = elementParent;
    else
        mReadingAddresses.push_back(elementParent);
    return kVVErrNone;
}

VVErr VVApplication::stopReading(const char* reason) {
    if (reason != nullptr)
        VVLogError("VVApplication::readNodeFromXml : %s %s, reading stops\n",
                   mReadingAddress.c_str(), reason);
    mReadingStopped = true;
    mFoldAddress = kVVAdrsEmpty;
    mFoldCount = 0;
    return kVVErrGeneric;
}

void VVApplication::setReadAttributes(VVXmlHandler& handler, VVObjectBase& object,
                                      const std::vector<VVSymbol>& leftOut) {
    xmlTextReaderPtr reader = handler.xmlReader;
    if (reader == nullptr)
        return;
    xmlTextReaderMoveToElement(reader);
    // The element's own keys, the callback internals of an object and
    // whatever the process alone may touch are never set from a file. The
    // known names are told by the raw name, before any value is converted.
    // An attribute without text sets nothing; those after it still do.
    auto isSkipped = [&](VVSymbol name) {
        return name == kVVSym_address || name == kVVSym_object || name == kVVSym_instance ||
               isLeftOut(name) || std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end();
    };
    while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
        const auto* rawName = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
        if (rawName != nullptr && isSkipped(VVSymbol(rawName)))
            continue;
        VVValue nameValue;
        if (VVXmlHandler::fromXmlChar(xmlTextReaderName(reader), nameValue, false, false) !=
                kVVErrNone ||
            nameValue.size() != 1 || nameValue[0].type() != kVVDataTypeSymbol)
            continue;
        const VVSymbol name = nameValue[0].symbol();
        VVValue value;
        if (VVXmlHandler::fromXmlChar(xmlTextReaderValue(reader), value, false, false) !=
            kVVErrNone)
            continue;
        if (isSkipped(name) || isInternal(object, name))
            continue;
        (void)object.setAttributeValue(name, value);
    }
}
