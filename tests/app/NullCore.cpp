// A core library whose entry point gives no core object.
#include "Abi.h"
#include "CoreInterface.h"

NB_EXPORT CCoreInterface* _InitCore(CTraceLog*) {
    return nullptr;
}

NB_EXPORT void _KillCore(CCoreInterface*) {}
