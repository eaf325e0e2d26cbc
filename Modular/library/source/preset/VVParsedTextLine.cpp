#include "VVParsedTextLine.h"

#include "VVDataCommand.h"
#include "VVDictionaryBase.h"
#include "VVScriptLine.h"
#include "VVTextHandler.h"
#include "VVValue.h"

VVParsedTextLine::VVParsedTextLine(VVTextHandler& handler) : mHandler(handler) {
    VVValue* words = handler.textLine;
    if (words == nullptr || words->empty())
        return;
    if (words->size() == 1 && (*words)[0].type() == kVVDataTypePointer &&
        VVScriptIsLine((*words)[0].pointer())) {
        mLine = static_cast<VVDictionaryBase*>((*words)[0].pointer());
        return;
    }
    mLine = VVScriptParseLine(*words);
    if (mLine == nullptr)
        return;
    mOwned = true;
    // The handler deletes whatever value textLine holds after the call.
    *words = VVValue(static_cast<void*>(mLine));
}

VVParsedTextLine::~VVParsedTextLine() {
    if (!mOwned)
        return;
    // Nobody took it: the handler's line must not point at a freed line.
    if (mHandler.textLine != nullptr)
        mHandler.textLine->clear();
    VVCommandDictionaryPool::release(mLine); // a command line is kept for the next parse
}
