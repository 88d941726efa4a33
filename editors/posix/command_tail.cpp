// The command tail on POSIX systems, which hand a program its arguments only as argv: rebuilt
// from argv[1..] joined by blanks.
#include "handle_argument.h"

namespace dz::editors {

std::string CommandTail(int argc, char **argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

}  // namespace dz::editors
