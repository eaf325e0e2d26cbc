#include "VVFoundation.h"

#include <atomic>
#include <mutex>

#include "VVBase.h"
#include "VVCallback.h"
#include "VVDataType.h"
#include "VVDictionaryTest.h"
#include "VVEnvironment.h"
#include "VVExtensionLoader.h"
#include "VVInterpolateTest.h"
#include "VVListTest.h"
#include "VVMatrixArray.h"
#include "VVMatrixBase.h"
#include "VVNodeLib.h"
#include "VVNodeLibTest.h"
#include "VVObjectTest.h"
#include "VVRegexTest.h"
#include "VVStringTest.h"
#include "VVSymbolTest.h"
#include "VVValue.h"
#include "VVValueTest.h"

#ifndef ZELMIO_VERSION
#define ZELMIO_VERSION "unknown"
#endif

// Never destroyed: a host may still read the path while it unloads us.
VVString& VVFoundationBinaryPath = *new VVString;

namespace {

/// Guards VVFoundationBinaryPath. Never destroyed, like the path.
std::mutex& binaryPathMutex() {
    static std::mutex& sMutex = *new std::mutex;
    return sMutex;
}

/// The build revision printed in the start-up line.
constexpr const char* kVVBuildRevision = ZELMIO_VERSION;

using VVClassRegistration = VVErr (*)();

/// The foundation's own classes, registered in this order.
constexpr VVClassRegistration kVVFoundationClasses[] = {
    &VVCallback::registerClass,
    &VVMatrixBase::registerClass,
    &VVMatrixArray::registerClass,
};

/// The self-test classes ("object.test", "regex.test", "string.test",
/// "symbol.test", "value.test", "interpolate.test", "dictionary.test",
/// "list.test", "nodelib.test"), registered after the foundation's classes
/// and before the extensions; their results are not looked at. Each row is
/// the class's registerClass; a null row is a class not built yet.
constexpr VVClassRegistration kVVSelfTestClasses[] = {
    &VVObjectTest::registerClass,     &VVRegexTest::registerClass,
    &VVStringTest::registerClass,     &VVSymbolTest::registerClass,
    &VVValueTest::registerClass,      &VVInterpolateTest::registerClass,
    &VVDictionaryTest::registerClass, &VVListTest::registerClass,
    &VVNodeLibTest::registerClass,
};

/// Set at entry of the first run, so that a nested call made by that run
/// (an extension's entry point) returns at once.
bool sHasInitialized = false;
/// Set once the first run has finished; read without the lock.
std::atomic<bool> sIsInitialized{false};

/// Serialises first calls: other threads wait here until the first run ends;
/// the starting thread may re-enter. Never destroyed.
std::recursive_mutex& initializationMutex() {
    static std::recursive_mutex& sMutex = *new std::recursive_mutex;
    return sMutex;
}

void startFoundation(const char* path, bool loadFromBuiltinPaths) {
    if (path != nullptr)
        VVFoundationSetBinaryPath(VVString(path));

    for (std::size_t type = 0; type < kVVDataTypeCount; ++type)
        VVDataInfo::addDataInfoForType(static_cast<VVDataType>(type));

    VVNodeLibInit();

    vvEnvironment = new VVEnvironment(VVValue());

    VVLogMessage("ZelmioFoundation -- Version %s - %s", "", kVVBuildRevision);
    if (path != nullptr)
        VVLogMessage("-- Path %s\n", path);
    else
        VVLogMessage("\n");

    // A class that fails to register is missing from the environment: say so,
    // and start the rest.
    for (const VVClassRegistration registration : kVVFoundationClasses)
        if (const VVErr err = registration(); err != kVVErrNone)
            VVLogError("ZelmioFoundation -- a class failed to register (error %d)\n",
                       static_cast<int>(err));
    for (const VVClassRegistration registration : kVVSelfTestClasses)
        if (registration != nullptr)
            static_cast<void>(registration());

    VVLoadExtensions(path, loadFromBuiltinPaths);
}

} // namespace

void VVFoundationInit(const char* path, bool loadFromBuiltinPaths) {
    if (sIsInitialized.load(std::memory_order_acquire))
        return;
    std::scoped_lock lock(initializationMutex());
    if (sHasInitialized)
        return; // finished meanwhile, or a nested call of the first run
    sHasInitialized = true;
    startFoundation(path, loadFromBuiltinPaths);
    sIsInitialized.store(true, std::memory_order_release);
}

VVString VVFoundationBinaryPathCopy() {
    std::scoped_lock lock(binaryPathMutex());
    return VVFoundationBinaryPath;
}

void VVFoundationSetBinaryPath(const VVString& path) {
    std::scoped_lock lock(binaryPathMutex());
    VVFoundationBinaryPath = path;
}

bool VVFoundationIsInitialized() noexcept {
    return sIsInitialized.load(std::memory_order_acquire);
}

void VVFoundationShutdown() {}
