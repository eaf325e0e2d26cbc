#include "VVXmlHandler.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <memory>
#include <string>
#include <string_view>

#include "VVEnvironment.h"
#include "VVFileReplacement.h"
#include "VVRegularFile.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVString.h"

namespace {

constexpr const char* kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kSchemaLocation = "https://zelmio.org/schema/zelmio.xsd file:zelmio.xsd";
constexpr int kRequiredLibxmlVersion = 20902;

// libxml2 node types of the reader (xmlReaderTypes).
constexpr int kNodeElementStart = 1;
constexpr int kNodeComment = 8;
constexpr int kNodeElementEnd = 15;

struct Names {
    VVSymbol writeAsXml{"WriteAsXml"};
    VVSymbol readFromXml{"ReadFromXml"};
    VVSymbol headerNodeName{"headerNodeName"};
    VVSymbol version{"version"};
    VVSymbol xmlSchemaLocation{"xmlSchemaLocation"};
};
const Names& names() {
    static const Names sNames;
    return sNames;
}

struct WriterCloser {
    void operator()(xmlTextWriterPtr writer) const { xmlFreeTextWriter(writer); }
};
struct ReaderCloser {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};

/// Watches the encoded output for a character that XML 1.0 cannot hold (a
/// control character but tab, line feed and carriage return, U+FFFE,
/// U+FFFF), which libxml2's writer lets through and its reader then refuses:
/// such a file would not read back. The document is UTF-16, whose
/// byte-order mark comes first and tells the order of the bytes.
class Utf16Watch {
public:
    /// False once a character that XML cannot hold has gone by.
    bool accepts(const char* bytes, std::size_t size) noexcept {
        for (std::size_t i = 0; i < size && mSound; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (!mHasHalf) {
                mHalf = byte;
                mHasHalf = true;
                continue;
            }
            mHasHalf = false;
            const unsigned int unit =
                mBigEndian ? (mHalf << 8) | byte : (static_cast<unsigned int>(byte) << 8) | mHalf;
            if (mFirst) {
                mFirst = false;
                if (unit == 0xFFFE) { // a mark read the wrong way round
                    mBigEndian = !mBigEndian;
                    continue;
                }
            }
            mSound = isHeld(unit);
        }
        return mSound;
    }
    bool isSound() const noexcept { return mSound; }

private:
    static bool isHeld(unsigned int unit) noexcept {
        if (unit < 0x20)
            return unit == 0x09 || unit == 0x0A || unit == 0x0D;
        return unit != 0xFFFE && unit != 0xFFFF;
    }
    unsigned int mHalf = 0;
    bool mHasHalf = false;
    bool mFirst = true;
    bool mBigEndian = false;
    bool mSound = true;
};

/// Where the writer's output goes.
struct Output {
    VVFileReplacement& file;
    Utf16Watch watch;
};

// The writer's output goes through the replacement file, which sees every
// failed write; libxml2's own close is not used (the file is closed and
// checked by commit).
int writeToReplacement(void* context, const char* bytes, int size) {
    auto* output = static_cast<Output*>(context);
    if (size < 0 || !output->watch.accepts(bytes, static_cast<std::size_t>(size)))
        return -1;
    return output->file.write(bytes, static_cast<std::size_t>(size)) ? size : -1;
}
int closeNothing(void*) {
    return 0;
}

// Parse errors become the answer of Read; nothing is printed.
void ignoreReaderError(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}
void ignoreGenericError(void*, const char*, ...) {}

/// Silences libxml2's error output on this thread (its handlers are per
/// thread) for one top-level call, and puts the caller's handlers back: the
/// handler's answer is its only report.
class QuietLibxml {
public:
    QuietLibxml() : mGeneric(xmlGenericError), mGenericContext(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &ignoreGenericError);
    }
    ~QuietLibxml() { xmlSetGenericErrorFunc(mGenericContext, mGeneric); }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlGenericErrorFunc mGeneric;
    void* mGenericContext;
};

bool holdsAnObject(const VVValue& objects) {
    for (const VVElement& e : objects)
        if (e.object() != nullptr)
            return true;
    return false;
}

bool isOneSymbol(const VVValue& input) {
    return input.size() == 1 && input[0].type() == kVVDataTypeSymbol;
}

bool startsWithLineFeed(const xmlNode* node) {
    return node != nullptr && (node->type == XML_TEXT_NODE) && node->content != nullptr &&
           node->content[0] == '\n';
}

/// The element's own text: its text and CDATA children, in order. Only the
/// element's subtree is parsed (not walked), and not at all when its first
/// child is already there and begins with a line feed (indented content, so
/// the value is empty anyway): no per-element cost grows with the subtree.
/// False when the element's content is not well formed.
bool readElementText(xmlTextReaderPtr reader, std::string& text) {
    text.clear();
    xmlNodePtr node = xmlTextReaderCurrentNode(reader);
    if (node == nullptr || startsWithLineFeed(node->children))
        return true;
    node = xmlTextReaderExpand(reader); // parses up to the element's end
    if (node == nullptr)
        return false;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content != nullptr)
            text += reinterpret_cast<const char*>(child->content);
        if (!text.empty() && text.front() == '\n')
            break;
    }
    return true;
}

/// fromXmlChar's conversion, on text that stays the caller's.
VVErr convertText(std::string_view text, VVValue& value, bool quote) {
    value.clear();
    if (text.empty() || text.front() == '\n')
        return kVVErrGeneric;
    VVString string;
    if (quote) {
        // Escaped so that a quote or backslash in the text cannot end the
        // quoted run early and split the text into several elements.
        string.append('"');
        for (const char c : text) {
            if (c == '"' || c == '\\')
                string.append('\\');
            string.append(c);
        }
        string.append('"');
    } else {
        string.append(text.data(), static_cast<unsigned int>(text.size()));
    }
    value = VVValue(string);
    value.fromString(false);
    return kVVErrNone;
}

VVSymbol symbolOf(const xmlChar* text) {
    return VVSymbol(text != nullptr ? reinterpret_cast<const char*>(text) : "");
}

} // namespace

//==============================================================================
/// Puts "object" back as it was when a top-level call started, on every path.
class VVXmlHandler::ObjectRestorer {
public:
    explicit ObjectRestorer(VVXmlHandler& handler, State state)
        : mHandler(handler), mKept(handler.mObject) {
        mHandler.mState = state;
        mHandler.mFailure = kVVErrNone;
        mHandler.mSelf = VVValue(static_cast<const VVObjectBase&>(handler));
    }
    ~ObjectRestorer() {
        mHandler.mObject = mKept;
        mHandler.mState = State::idle;
        mHandler.mSelf.clear(); // the handle of the handler would keep it alive
    }
    ObjectRestorer(const ObjectRestorer&) = delete;
    ObjectRestorer& operator=(const ObjectRestorer&) = delete;

private:
    VVXmlHandler& mHandler;
    VVValue mKept;
};

//==============================================================================
VVErr VVXmlHandler::registerClass() {
    return VVClassRegister(kVVSym_XmlHandler, "xml, handler", &VVXmlHandler::instantiate);
}

VVObjectBase* VVXmlHandler::instantiate(VVSymbol, VVValue arguments) {
    return new VVXmlHandler(arguments);
}

VVXmlHandler::VVXmlHandler(const VVValue& arguments)
    : VVObjectBase(arguments), mHeaderNodeName("zelmio"), mVersion("0.6"),
      mXmlSchemaInstance(kSchemaInstance), mXmlSchemaLocation(kSchemaLocation) {
    const Names& n = names();
    checkSetUp(
        registerAttribute(kVVSym_object, kVVDataTypeValue, &mObject, &VVXmlHandler::setObject));
    checkSetUp(registerAttribute(n.headerNodeName, kVVDataTypeSymbol, &mHeaderNodeName));
    checkSetUp(registerAttribute(n.version, kVVDataTypeSymbol, &mVersion));
    checkSetUp(registerAttribute(n.xmlSchemaLocation, kVVDataTypeSymbol, &mXmlSchemaLocation));
    checkSetUp(registerMessage(kVVSym_Write, &VVXmlHandler::Write));
    checkSetUp(registerMessage(kVVSym_Read, &VVXmlHandler::Read));
    checkSetUp(registerMessage(kVVSym_WriteAgain, &VVXmlHandler::WriteAgain));
    checkSetUp(registerMessage(kVVSym_ReadAgain, &VVXmlHandler::ReadAgain));
}

VVXmlHandler::~VVXmlHandler() = default;

VVErr VVXmlHandler::setObject(const VVValue& value) {
    mObject = value;
    return kVVErrNone;
}

//==============================================================================
// Writing.

VVErr VVXmlHandler::Write(const VVValue& input, VVValue&) {
    if (!holdsAnObject(mObject))
        return kVVErrGeneric;
    if (isOneSymbol(input))
        return mState == State::idle ? writeFile(input[0].symbol()) : kVVErrGeneric;
    // A nested write reaches objects that would write through xmlWriter.
    if (mState != State::writing)
        return kVVErrGeneric;
    const VVValue objects = mObject;
    std::vector<VVErr> results(objects.size(), kVVErrNone);
    sendToObjects(names().writeAsXml, objects, results, false);
    return kVVErrNone;
}

VVErr VVXmlHandler::WriteAgain() {
    VVValue output;
    return Write(VVValue(mFilePath), output);
}

VVErr VVXmlHandler::writeFile(VVSymbol path) {
    mFilePath = path;
    if (path == kVVSymEmpty)
        return kVVErrGeneric;
    xmlCheckVersion(kRequiredLibxmlVersion);
    const QuietLibxml quiet;
    VVFileReplacement file(path.c_str());
    if (!file.isOpen())
        return kVVErrGeneric;
    Output output{file, {}};
    xmlOutputBufferPtr out =
        xmlOutputBufferCreateIO(&writeToReplacement, &closeNothing, &output, nullptr);
    if (out == nullptr)
        return kVVErrGeneric;
    std::unique_ptr<xmlTextWriter, WriterCloser> writer(xmlNewTextWriter(out));
    if (!writer) {
        xmlOutputBufferClose(out);
        return kVVErrGeneric;
    }
    if (xmlTextWriterStartDocument(writer.get(), nullptr, "UTF-16", "yes") < 0)
        return kVVErrGeneric;
    xmlTextWriterSetIndent(writer.get(), 1);

    const VVValue objects = mObject;
    std::vector<VVErr> results(objects.size(), kVVErrNone);
    ObjectRestorer restorer(*this, State::writing);
    xmlWriter = writer.get();
    VVErr err = writeHeader();
    if (err == kVVErrNone) {
        sendToObjects(names().writeAsXml, objects, results, true);
        err = writeFooter();
    }
    xmlWriter = nullptr;
    if (err != kVVErrNone)
        return err; // the replacement is dropped: the old file stays
    writer.reset(); // the last bytes go out through the replacement
    // A character that XML cannot hold: the file would not read back.
    if (!output.watch.isSound() || file.commit() != kVVErrNone)
        return kVVErrGeneric;
    return mFailure;
}

VVErr VVXmlHandler::writeHeader() {
    const auto text = [](VVSymbol s) { return reinterpret_cast<const xmlChar*>(s.c_str()); };
    const bool written =
        xmlTextWriterStartElement(xmlWriter, text(mHeaderNodeName)) >= 0 &&
        xmlTextWriterWriteAttribute(xmlWriter, BAD_CAST "version", text(mVersion)) >= 0 &&
        xmlTextWriterWriteAttribute(xmlWriter, BAD_CAST "xmlns:xsi", text(mXmlSchemaInstance)) >=
            0 &&
        xmlTextWriterWriteAttribute(xmlWriter, BAD_CAST "xsi:schemaLocation",
                                    text(mXmlSchemaLocation)) >= 0;
    return written ? kVVErrNone : kVVErrGeneric;
}

VVErr VVXmlHandler::writeFooter() {
    // Ending the document closes every element an object left open and
    // flushes; a failed flush or write shows here as a negative answer.
    const bool written =
        xmlTextWriterEndElement(xmlWriter) >= 0 && xmlTextWriterEndDocument(xmlWriter) >= 0;
    return written ? kVVErrNone : kVVErrGeneric;
}

//==============================================================================
// Reading.

VVErr VVXmlHandler::Read(const VVValue& input, VVValue&) {
    if (!holdsAnObject(mObject))
        return kVVErrGeneric;
    if (isOneSymbol(input))
        return mState == State::idle ? readFile(input[0].symbol()) : kVVErrGeneric;
    // A nested read reaches objects that would look at xmlReader.
    if (mState != State::reading)
        return kVVErrGeneric;
    const VVValue objects = mObject;
    std::vector<VVErr> results(objects.size(), kVVErrNone);
    sendToObjects(names().readFromXml, objects, results, false);
    return kVVErrNone;
}

VVErr VVXmlHandler::ReadAgain() {
    VVValue output;
    return Read(VVValue(mFilePath), output);
}

VVErr VVXmlHandler::readFile(VVSymbol path) {
    mFilePath = path;
    if (path == kVVSymEmpty)
        return kVVErrGeneric;
    xmlCheckVersion(kRequiredLibxmlVersion);
    const QuietLibxml quiet;
    // Only a regular file: a FIFO would wait for a writer, a device may
    // never end. The reader reads the descriptor, which outlives it.
    const VVRegularFile file(path.c_str());
    if (!file.isOpen())
        return kVVErrGeneric;
    std::unique_ptr<xmlTextReader, ReaderCloser> reader(
        xmlReaderForFd(file.descriptor(), path.c_str(), nullptr, 0));
    if (!reader)
        return kVVErrGeneric;
    xmlTextReaderSetErrorHandler(reader.get(), &ignoreReaderError, nullptr);

    const VVValue objects = mObject;
    std::vector<VVErr> results(objects.size(), kVVErrNone);
    ObjectRestorer restorer(*this, State::reading);
    xmlReader = reader.get();
    int status = 0;
    while ((status = xmlTextReaderRead(xmlReader)) == 1) {
        const NodeEvent event = takeCurrentNode();
        if (event == NodeEvent::none)
            continue;
        if (event == NodeEvent::malformed) {
            status = -1;
            break;
        }
        // A nested call inside may have replaced "object"; each node starts
        // again from the top-level list.
        mObject = objects;
        sendToObjects(names().readFromXml, objects, results, true);
    }
    xmlReader = nullptr;
    xmlNodeValue.clear();
    if (status < 0)
        return kVVErrGeneric; // not well formed: delivery stopped at the fault
    return mFailure;
}

VVXmlHandler::NodeEvent VVXmlHandler::takeCurrentNode() {
    xmlNodeIsEmpty = xmlTextReaderIsEmptyElement(xmlReader) > 0;
    switch (xmlTextReaderNodeType(xmlReader)) {
    case kNodeElementStart: {
        const VVSymbol name = symbolOf(xmlTextReaderConstName(xmlReader));
        xmlNodeName = name == mHeaderNodeName ? kVVSym_xmlHandlerReadingStarts : name;
        xmlNodeStart = true;
        xmlNodeValue.clear();
        if (!xmlNodeIsEmpty) {
            if (!readElementText(xmlReader, mText))
                return NodeEvent::malformed;
            (void)convertText(mText, xmlNodeValue, false);
        }
        return NodeEvent::deliver;
    }
    case kNodeElementEnd: {
        const VVSymbol name = symbolOf(xmlTextReaderConstName(xmlReader));
        xmlNodeName = name == mHeaderNodeName ? kVVSym_xmlHandlerReadingEnds : name;
        xmlNodeStart = false;
        xmlNodeIsEmpty = false;
        xmlNodeValue.clear();
        return NodeEvent::deliver;
    }
    case kNodeComment: {
        xmlNodeName = kVVSym_xmlHandlerReadingComment;
        xmlNodeIsEmpty = false;
        const xmlChar* text = xmlTextReaderConstValue(xmlReader);
        (void)convertText(text != nullptr ? reinterpret_cast<const char*>(text) : "", xmlNodeValue,
                          true);
        return NodeEvent::deliver;
    }
    default:
        return NodeEvent::none;
    }
}

//==============================================================================
// Shared by both directions.

void VVXmlHandler::sendToObjects(VVSymbol message, const VVValue& objects,
                                 std::vector<VVErr>& results, bool topLevel) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        VVObjectBase* object = objects[i].object();
        if (object == nullptr || results[i] != kVVErrNone)
            continue;
        VVValue scratch;
        results[i] = object->sendMessage(message, mSelf, scratch);
        if (topLevel && results[i] != kVVErrNone && mFailure == kVVErrNone)
            mFailure = results[i];
    }
}

VVErr VVXmlHandler::fromXmlChar(const void* text, VVValue& value, bool quote, bool) {
    const auto* characters = static_cast<const char*>(text);
    const VVErr err = convertText(characters != nullptr ? characters : "", value, quote);
    if (text != nullptr)
        xmlFree(const_cast<void*>(text));
    return err;
}

VVErr VVXmlHandler::getXmlAttribute(VVSymbol name, VVValue& value, bool quote, bool unused) {
    if (xmlReader == nullptr || xmlTextReaderMoveToAttribute(xmlReader, BAD_CAST name.c_str()) != 1)
        return kVVErrGeneric;
    return fromXmlChar(xmlTextReaderValue(xmlReader), value, quote, unused);
}

VVErr VVXmlHandler::getXmlNextAttribute(VVSymbol& name, VVValue& value, bool quote, bool unused) {
    if (xmlReader == nullptr || xmlTextReaderMoveToNextAttribute(xmlReader) != 1)
        return kVVErrGeneric;
    VVValue nameValue;
    if (fromXmlChar(xmlTextReaderName(xmlReader), nameValue, false, unused) != kVVErrNone ||
        nameValue.size() != 1 || nameValue[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    name = nameValue[0].symbol();
    return fromXmlChar(xmlTextReaderValue(xmlReader), value, quote, unused);
}
