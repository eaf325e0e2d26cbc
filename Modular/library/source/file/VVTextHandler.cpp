#include "VVTextHandler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "VVEnvironment.h"
#include "VVFileReplacement.h"
#include "VVRegularFile.h"
#include "VVGlobalsCache.h"
#include "VVString.h"

namespace {

constexpr std::uint8_t kMaximumTabCount = 255;
constexpr int kMaximumSpaceNumberForTab = 127;

struct Names {
    VVSymbol writeAsText{"WriteAsText"};
    VVSymbol readFromText{"ReadFromText"};
    VVSymbol spaceNumberForTab{"spaceNumberForTab"};
};
const Names& names() {
    static const Names sNames;
    return sNames;
}

std::uint8_t saturated(std::size_t count) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(count, kMaximumTabCount));
}

/// line without the carriage return that ended it before its line feed.
std::string_view withoutCarriageReturn(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

/// The whole file at once, so lines may be of any length. False when it
/// cannot be opened or read, is not a regular file (a folder, a FIFO, a
/// device), or memory runs out.
bool readWholeFile(const char* path, std::string& content) {
    VVRegularFile file(path);
    return file.readAll(content);
}

} // namespace

//==============================================================================
/// The frame of a top-level call: the state, the kept object, the handle of
/// the handler the objects receive; "object" is put back on every path.
class VVTextHandler::TopLevelCall {
public:
    TopLevelCall(VVTextHandler& handler, State state) : mHandler(handler), mKept(handler.mObject) {
        mHandler.mState = state;
        mHandler.mTopLevelObject = mKept;
        mHandler.mFailure = kVVErrNone;
        mHandler.tabCount = 0;
        mHandler.mSelf = VVValue(static_cast<const VVObjectBase&>(handler));
    }
    ~TopLevelCall() {
        mHandler.mObject = mKept;
        mHandler.mState = State::idle;
        mHandler.textWriter = nullptr;
        mHandler.mTextReader = nullptr;
        // Handles of the handler and of the object would keep them alive.
        mHandler.mTopLevelObject = VVObject();
        mHandler.mSelf.clear();
    }
    TopLevelCall(const TopLevelCall&) = delete;
    TopLevelCall& operator=(const TopLevelCall&) = delete;

private:
    VVTextHandler& mHandler;
    VVObject mKept;
};

//==============================================================================
VVErr VVTextHandler::registerClass() {
    return VVClassRegister(kVVSym_TextHandler, "text, handler", &VVTextHandler::instantiate);
}

VVObjectBase* VVTextHandler::instantiate(VVSymbol, VVValue arguments) {
    return new VVTextHandler(arguments);
}

VVTextHandler::VVTextHandler(const VVValue& arguments) : VVObjectBase(arguments) {
    checkSetUp(registerAttribute(kVVSym_object, kVVDataTypeObject, &mObject));
    checkSetUp(registerAttribute(names().spaceNumberForTab, kVVDataTypeInt8, &mSpaceNumberForTab,
                                 &VVTextHandler::setSpaceNumberForTab));
    checkSetUp(registerMessage(kVVSym_Write, &VVTextHandler::Write));
    checkSetUp(registerMessage(kVVSym_Read, &VVTextHandler::Read));
    checkSetUp(registerMessage(kVVSym_WriteAgain, &VVTextHandler::WriteAgain));
    checkSetUp(registerMessage(kVVSym_ReadAgain, &VVTextHandler::ReadAgain));
}

VVTextHandler::~VVTextHandler() = default;

VVErr VVTextHandler::setSpaceNumberForTab(const VVValue& value) {
    // Used as a divisor, so it must be at least 1.
    if (value.empty() || !value[0].isNumerical())
        return kVVErrInvalidValue;
    const int count = value[0].as<int>();
    if (count < 1 || count > kMaximumSpaceNumberForTab)
        return kVVErrInvalidValue;
    mSpaceNumberForTab = static_cast<std::int8_t>(count);
    return kVVErrNone;
}

std::uint8_t VVTextHandler::indentationOf(std::string_view line) const noexcept {
    if (line.empty())
        return 0;
    const char lead = line.front();
    if (lead != ' ' && lead != '\t')
        return 0;
    const std::size_t run = std::min(line.find_first_not_of(lead), line.size());
    if (lead == '\t')
        return saturated(run);
    const std::size_t perTab = static_cast<std::size_t>(std::max<int>(mSpaceNumberForTab, 1));
    return saturated(run / perTab);
}

//==============================================================================
// Writing.

VVErr VVTextHandler::Write(const VVValue& input, VVValue&) {
    if (!mObject.valid())
        return kVVErrGeneric;
    if (input.size() != 1) {
        // A nested write reaches an object that appends to textWriter.
        if (mState != State::writing)
            return kVVErrGeneric;
        return sendToObject(names().writeAsText, false);
    }
    if (mState != State::idle)
        return kVVErrGeneric;
    tabCount = 0;
    const VVElement& target = input[0];
    if (target.type() == kVVDataTypeSymbol)
        return writeFile(target.symbol());
    if (target.type() != kVVDataTypePointer || target.pointer() == nullptr)
        return kVVErrGeneric;
    TopLevelCall call(*this, State::writing);
    textWriter = static_cast<VVString*>(target.pointer());
    // Its failure is recorded in mFailure, answered below.
    (void)sendToObject(names().writeAsText, true);
    return mFailure;
}

VVErr VVTextHandler::WriteAgain() {
    VVValue output;
    return Write(VVValue(mFilePath), output);
}

VVErr VVTextHandler::writeFile(VVSymbol path) {
    mFilePath = path;
    if (path == kVVSymEmpty)
        return kVVErrGeneric;
    VVFileReplacement file(path.c_str());
    if (!file.isOpen())
        return kVVErrGeneric;
    VVString text;
    {
        TopLevelCall call(*this, State::writing);
        textWriter = &text;
        if (const VVErr err = sendToObject(names().writeAsText, true); err != kVVErrNone)
            return err;
    }
    // The text up to its first NUL, as a C string would be written.
    if (!file.write(text.c_str(), std::strlen(text.c_str())) || file.commit() != kVVErrNone)
        return kVVErrGeneric;
    return mFailure;
}

//==============================================================================
// Reading.

VVErr VVTextHandler::Read(const VVValue& input, VVValue&) {
    if (!mObject.valid())
        return kVVErrGeneric;
    if (input.size() != 1) {
        // A nested read reaches an object that reads textLine.
        if (mState != State::reading || textLine == nullptr)
            return kVVErrGeneric;
        return sendToObject(names().readFromText, false);
    }
    if (mState != State::idle)
        return kVVErrGeneric;
    tabCount = 0;
    const VVElement& source = input[0];
    if (source.type() == kVVDataTypeSymbol)
        return readFile(source.symbol());
    if (source.type() != kVVDataTypePointer)
        return kVVErrGeneric;
    if (source.pointer() == nullptr)
        return kVVErrNone;
    return readBuffer(*static_cast<const VVString*>(source.pointer()));
}

VVErr VVTextHandler::ReadAgain() {
    VVValue output;
    return Read(VVValue(mFilePath), output);
}

VVErr VVTextHandler::readFile(VVSymbol path) {
    mFilePath = path;
    if (path == kVVSymEmpty)
        return kVVErrGeneric;
    std::string content;
    if (!readWholeFile(path.c_str(), content))
        return kVVErrGeneric;

    TopLevelCall call(*this, State::reading);
    firstLine = true;
    lastLine = false;
    const std::string_view text(content);
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos;
         start = end + 1, end = text.find('\n', start))
        deliverLine(withoutCarriageReturn(text.substr(start, end - start)));
    deliverLine(text.substr(start)); // the piece after the last line feed, even empty
    deliverLastLine();
    return mFailure;
}

VVErr VVTextHandler::readBuffer(const VVString& buffer) {
    TopLevelCall call(*this, State::reading);
    mTextReader = &buffer;
    firstLine = true;
    lastLine = false;
    const std::string_view text(buffer.c_str());
    if (text.find('\n') == std::string_view::npos) {
        deliverLine(text);
    } else {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view piece = text.substr(start, end - start);
            const std::string_view line = end < text.size() ? withoutCarriageReturn(piece) : piece;
            if (!line.empty())
                deliverLine(line);
            start = end + 1;
        }
    }
    deliverLastLine();
    return mFailure;
}

void VVTextHandler::deliverLine(std::string_view line) {
    tabCount = indentationOf(line);
    textLine = new VVValue(VVString(line));
    textLine->fromString(false);
    // The line belongs to the top-level object, whatever a nested read of
    // the line before pointed "object" at.
    mObject = mTopLevelObject;
    // Its failure is recorded in mFailure, answered by the read.
    (void)sendToObject(names().readFromText, true);
    delete textLine; // the object may have replaced it by a value of its own
    textLine = nullptr;
    firstLine = false;
}

void VVTextHandler::deliverLastLine() {
    lastLine = true;
    textLine = new VVValue;
    mObject = mTopLevelObject;
    // Its failure is recorded in mFailure, answered by the read.
    (void)sendToObject(names().readFromText, true);
    delete textLine;
    textLine = nullptr;
}

//==============================================================================
VVErr VVTextHandler::sendToObject(VVSymbol message, bool topLevel) {
    VVObjectBase* object = mObject.instance();
    if (object == nullptr)
        return kVVErrGeneric;
    VVValue output;
    VVErr err = object->sendMessage(message, mSelf, output);
    if (!output.empty() && output[0].type() == kVVDataTypeError)
        err = output[0].error();
    if (topLevel && err != kVVErrNone && mFailure == kVVErrNone)
        mFailure = err;
    return err;
}
