// Runs after the other tests: fails if a process that has ended left a block of this user
// behind, a segment that no DONELIBRARY or GlobalFree removed.
#include <cstdio>

#include "globalmem_posix.h"

int main() {
    const auto orphans = dz::globalmem::OrphanedBlocks();
    for (const HGLOBAL h : orphans) std::printf("orphaned block %u\n", static_cast<unsigned>(h));
    std::printf("%zu orphaned blocks\n", orphans.size());
    return orphans.empty() ? 0 : 1;
}
