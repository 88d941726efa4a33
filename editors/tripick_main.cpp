// TRIPICK.EXE: edits the three colours of a SWIRLMAP block. Argument 1 is the block's handle.
#include "editor_layout.h"
#include "param_window.h"

int main(int argc, char **argv) {
    return dz::editors::RunParamEditor(dz::editors::tripick, argc, argv);
}
