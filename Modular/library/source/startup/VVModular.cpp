#include "VVModular.h"

#include <atomic>

#include "VVAddressItem.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVContainer.h"
#include "VVCue.h"
#include "VVCueManager.h"
#include "VVData.h"
#include "VVExplorer.h"
#include "VVFoundation.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVInput.h"
#include "VVInputAudio.h"
#include "VVMapper.h"
#include "VVMapperManager.h"
#include "VVMirror.h"
#include "VVNodeInfo.h"
#include "VVOutput.h"
#include "VVOutputAudio.h"
#include "VVPreset.h"
#include "VVPresetManager.h"
#include "VVRamp.h"
#include "VVReceiver.h"
#include "VVScript.h"
#include "VVSender.h"
#include "VVSubscriber.h"
#include "VVTextHandler.h"
#include "VVValue.h"
#include "VVViewer.h"
#include "VVXmlHandler.h"


namespace {

std::atomic<bool> sInitialized{false};

/// The modular classes, registered in this order by the first VVModularInit.
/// Each class adds its row, one per line, as it comes into the library.
using VVRegistration = VVErr (*)();
// clang-format off
constexpr VVRegistration kVVModularRegistrations[] = {
    &VVApplication::registerClass,
    &VVApplicationManager::registerClass,
    &VVContainer::registerClass,
    &VVCue::registerClass,
    &VVCueManager::registerClass,
    &VVData::registerClass,
    &VVExplorer::registerClass,
    &VVInput::registerClass,
    &VVInputAudio::registerClass,
    &VVMapper::registerClass,
    &VVMapperManager::registerClass,
    &VVMirror::registerClass,
    &VVNodeInfo::registerClass,
    &VVOutput::registerClass,
    &VVOutputAudio::registerClass,
    &VVPreset::registerClass,
    &VVPresetManager::registerClass,
    &VVRamp::registerClass,
    &VVReceiver::registerClass,
    &VVScript::registerClass,
    &VVSender::registerClass,
    &VVSubscriber::registerClass,
    &VVTextHandler::registerClass,
    &VVViewer::registerClass,
    &VVXmlHandler::registerClass,
};
// clang-format on

} // namespace

void VVModularInit(const char* path, bool loadFromBuiltinPaths) {
    VVFoundationInit(path, loadFromBuiltinPaths);
    // Set before registering, so a call arriving meanwhile does not register twice.
    if (sInitialized.exchange(true))
        return;
    // A refused registration (the name is taken) is not an error here: the
    // first registration of a name wins.
    for (const VVRegistration registration : kVVModularRegistrations)
        (void)registration();
    VVModularSelectionsCreate();
    VVLogMessage("Modular -- Version %s\n", "0.1");
}

bool VVModularIsInitialized() noexcept {
    return sInitialized.load();
}

VVAddress VVModularAddressEditNumericInstance(VVSymbol, unsigned int) {
    return kVVAdrsEmpty;
}

VVAddress VVModularAddressEditSymbolInstance(VVSymbol, VVSymbol) {
    return kVVAdrsEmpty;
}

VVErr VVModularAddressGetInstances(VVAddress, VVValue&) {
    return kVVErrGeneric;
}
