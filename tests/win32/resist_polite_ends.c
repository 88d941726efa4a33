/* Windows ends a process only by TerminateProcess, which no process can refuse. */
#include "resist_polite_ends.h"

void ResistPoliteEnds(void) {}
