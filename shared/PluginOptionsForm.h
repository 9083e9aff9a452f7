// How a station plugin shows its options dialog without a window library of
// its own. The desktop program exports one C function, under the name below,
// that shows a small form of check boxes and answers what the user chose; a
// plugin looks it up in the process at the moment it needs it. The headless
// program does not offer the form (the function answers "no desktop"), and a
// host built without windows lacks the function altogether: either way the
// plugin then changes nothing.
//
// The plugin interface itself is untouched: this is a service of the process,
// not an operation of the plugin object.
#pragma once

#include <dlfcn.h>

extern "C" {

// One check box of the form. `text` is UTF-8; `checked` is the state shown
// when the form opens and, after OK, the state the user left.
struct NbOptionsCheck {
    const char* text;
    int checked;
};

// The form: a window caption, the title of the group around the check boxes,
// and the check boxes in their order.
struct NbOptionsForm {
    const char* caption;
    const char* group;
    NbOptionsCheck* checks;
    int checkCount;
};

// Shows the form modally. Returns 1 when the user confirmed it (the checks
// hold the new states), 0 when the user cancelled it (the checks are left as
// they were), and -1 when no form can be shown: no desktop, or a call from a
// thread other than the user-interface thread. Call it only from the thread on
// which the host asks for the plugin's options, outside any lock the host's
// other threads may wait for.
typedef int (*NbShowOptionsFormFunc)(NbOptionsForm* form);
}

// The name under which the desktop program exports the function.
#define NB_SHOW_OPTIONS_FORM_SYMBOL "NimbuloShowOptionsForm"

// The process's form function, or null when the host offers none.
inline NbShowOptionsFormFunc FindOptionsForm() {
    return reinterpret_cast<NbShowOptionsFormFunc>(
        dlsym(RTLD_DEFAULT, NB_SHOW_OPTIONS_FORM_SYMBOL));
}
