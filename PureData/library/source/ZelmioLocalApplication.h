/// The local application as the binding's services read it: through the
/// application manager, an empty handle before start-up or without one.
#pragma once

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVObject.h"

/// A counted handle on the local application (empty when there is none).
inline VVObject zelmioLocalApplication() {
    return VVModularApplicationManager != nullptr
               ? VVObject(VVModularApplicationManager->getApplicationLocal())
               : VVObject();
}

/// The local application's class, for its name tables; null without one.
inline VVApplication* zelmioApplicationOf(const VVObject& local) {
    return dynamic_cast<VVApplication*>(local.instance());
}
