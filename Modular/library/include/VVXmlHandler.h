/// The registered class "XmlHandler": writes and reads every XML file of the
/// modular layer by driving the objects of its "object" attribute. A top-level
/// "Write" [path] writes the declaration (UTF-16, standalone), the root
/// element ("headerNodeName" with "version", "xmlns:xsi" and
/// "xsi:schemaLocation") and then sends each object "WriteAsXml" [handler]; a
/// top-level "Read" [path] walks the file and sends "ReadFromXml" [handler]
/// for every element start, element end and comment. The objects work on the
/// public members below while they are called, and hand an inner object the
/// current operation by setting "object" and sending "Write" or "Read" with
/// no path (a nested call).
///
/// Threads: one top-level call at a time, on the caller's thread; nested calls
/// re-enter on that thread. No lock.
#pragma once

#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVXmlHandler : public VVObjectBase {
public:
    /// Registers "XmlHandler" with the tags "xml, handler".
    static VVErr registerClass();
    /// A new handler; the arguments go to VVObjectBase and are otherwise ignored.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    explicit VVXmlHandler(const VVValue& arguments);
    ~VVXmlHandler() override;

    /// "object" becomes a copy of value: the objects served, in order;
    /// elements that are not objects are skipped. kVVErrNone.
    VVErr setObject(const VVValue& value);

    //==========================================================================
    // Messages.

    /// [path]: writes the file, then puts "object" back as it was at the
    /// start. The old file is replaced only once the whole new content is
    /// written, flushed and closed; otherwise it stays as it was. Answers
    /// kVVErrGeneric with no object sent when "object" holds no object, the file
    /// cannot be created (also when the target is neither a regular file nor
    /// absent, or a symbolic link to no file), the document or its root
    /// cannot be started, or another top-level call runs; kVVErrGeneric when
    /// a write, the flush or the replacement of the file failed later, or
    /// when the content holds a character that XML 1.0 cannot hold (a control
    /// character but tab, line feed and carriage return; the file would not
    /// read back): the old file then stays;
    /// else the first error an object of the top-level "object" answered,
    /// else kVVErrNone.
    /// Anything but one symbol: a nested write, only while a top-level write
    /// runs: sends "WriteAsXml" [handler] to each object of "object" at the
    /// writer's position and answers kVVErrNone whatever they answer (the
    /// object that forwarded decides its own answer). kVVErrGeneric, nothing
    /// sent, when no write runs.
    /// output is left as it came.
    VVErr Write(const VVValue& input, VVValue& output);
    /// [path]: reads the file, delivering each element start, element end
    /// and comment to every object that has answered kVVErrNone so far in
    /// this file; puts "object" back at the end. Answers kVVErrGeneric with
    /// nothing sent when "object" holds no object, the file cannot be opened,
    /// is not a regular file (a FIFO or a device; the open never waits), or
    /// another top-level call runs; kVVErrGeneric when the file is not well
    /// formed (delivery stops at the fault; the objects keep what they read
    /// and are told nothing more); else the first error an object of the
    /// top-level "object" answered, else kVVErrNone.
    /// Anything but one symbol: a nested read, only while a top-level read
    /// runs: sends "ReadFromXml" [handler] once to each object of "object",
    /// on the current node, and answers kVVErrNone whatever they answer.
    /// kVVErrGeneric, nothing sent, when no read runs.
    VVErr Read(const VVValue& input, VVValue& output);
    /// "Write" [filePath] (an empty path when nothing was written or read yet:
    /// kVVErrGeneric).
    VVErr WriteAgain();
    /// "Read" [filePath].
    VVErr ReadAgain();

    //==========================================================================
    // Operations for the objects, inside "ReadFromXml".

    /// Converts text (a string handed out by libxml2, or null) into value and
    /// frees text with xmlFree. value is emptied first; a null or empty text,
    /// or one that begins with a line feed, leaves it empty and answers
    /// kVVErrGeneric. Otherwise the text is parsed as VVValue::fromString
    /// does (numbers become numbers, other words symbols); with quote the
    /// whole text becomes one symbol (quotes and backslashes in it included).
    /// The last flag has no effect. kVVErrNone. Any thread.
    static VVErr fromXmlChar(const void* text, VVValue& value, bool quote, bool unused);
    /// Moves the reader to the attribute name of the current element and
    /// converts its value as fromXmlChar does (answering what it answers).
    /// kVVErrGeneric, value untouched, when there is no such attribute or no
    /// read runs. The reader stays on the attribute.
    VVErr getXmlAttribute(VVSymbol name, VVValue& value, bool quote, bool unused);
    /// Moves the reader to the next attribute of the current element (from
    /// the element: the first) and reads its name into name and its value
    /// into value. kVVErrGeneric when there is none, no read runs, the name
    /// is not one symbol, or the value is empty or begins with a line feed.
    VVErr getXmlNextAttribute(VVSymbol& name, VVValue& value, bool quote, bool unused);

    //==========================================================================
    // The state the objects work on while they are called.

    /// The writer of the document; null outside a top-level write.
    xmlTextWriterPtr xmlWriter = nullptr;
    /// The reader, on the current node; null outside a top-level read.
    xmlTextReaderPtr xmlReader = nullptr;
    /// The current node is an element start (false: an end); a comment
    /// leaves it as the previous node set it.
    bool xmlNodeStart = false;
    /// The current node is an empty element (no end event follows).
    bool xmlNodeIsEmpty = false;
    /// The element's name; "xmlHandlerReadingStarts" and
    /// "xmlHandlerReadingEnds" for the start and end of the root element
    /// named "headerNodeName", "xmlHandlerReadingComment" for a comment.
    VVSymbol xmlNodeName;
    /// On an element start, the element's own text (its text and CDATA
    /// children, not the text of inner elements) converted as fromXmlChar
    /// does without quote: empty when there is none or it begins with a line
    /// feed, as it does for an element holding indented children. On a
    /// comment, its text as one symbol. Empty on an element end.
    VVValue xmlNodeValue;
    /// The nodes the objects made so far in this reading: the object that
    /// receives the start of the root element sets it to 0, and the readers
    /// of namespace elements add what they make, so that one bound holds
    /// for the whole document (the manager's "readNodeLimit").
    std::int64_t readNodeCount = 0;

    /// The file of the last top-level Write or Read.
    VVSymbol getFilePath() const noexcept { return mFilePath; }

private:
    enum class State : std::uint8_t { idle, writing, reading };
    class ObjectRestorer;

    VVErr writeFile(VVSymbol path);
    VVErr readFile(VVSymbol path);
    VVErr writeHeader();
    VVErr writeFooter();
    /// Sends message [handler] to each object of objects whose result in
    /// results is still kVVErrNone and records the answers. Only the objects
    /// of the top-level call give the top-level answer (its first failure):
    /// an inner object answers to the object that forwarded to it, which
    /// decides what its own answer is.
    void sendToObjects(VVSymbol message, const VVValue& objects, std::vector<VVErr>& results,
                       bool topLevel);
    enum class NodeEvent : std::uint8_t { deliver, none, malformed };
    /// Sets the node members for the reader's current node: deliver, none
    /// for a node that produces no event, malformed when the element's
    /// content is not well formed.
    NodeEvent takeCurrentNode();

    VVValue mObject;
    VVSymbol mFilePath;
    VVSymbol mHeaderNodeName;
    VVSymbol mVersion;
    VVSymbol mXmlSchemaInstance;
    VVSymbol mXmlSchemaLocation;
    State mState = State::idle;
    /// The first error of an object or of the writer in the running call.
    VVErr mFailure = kVVErrNone;
    /// The element text being read, reused from node to node.
    std::string mText;
    /// [handler], the input of every send, kept for the top-level call.
    VVValue mSelf;
};
