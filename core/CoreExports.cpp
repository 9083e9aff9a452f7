// The two exports of the core library, each under two names.
#include <dlfcn.h>

#include <new>

#include "Abi.h"
#include "Core.h"

NB_EXPORT CCoreInterface* _InitCore(CTraceLog* log) {
    // The core's locale ("English", with the time category changed later by
    // SetLocale) is set up by the core object itself.
    return new (std::nothrow) CCore(log);
}

NB_EXPORT void _KillCore(CCoreInterface* core) {
    delete core;
}

NB_EXPORT CCoreInterface* Create(CTraceLog* log) __attribute__((alias("_InitCore")));
NB_EXPORT void Destroy(CCoreInterface* core) __attribute__((alias("_KillCore")));

// The pixel library under Cairo builds process-wide tables when it is loaded
// and never frees them, so unloading it with the core leaks them each time
// the program loads the core again. Once the core is loaded, that library
// stays loaded for the life of the process (the handle is kept on purpose).
__attribute__((constructor)) static void KeepPixelLibraryLoaded() {
    dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
