/* For a test plug-in that must be ended by force: it refuses every request to end that a
 * process may refuse (posix/resist_polite_ends.c: SIGALRM blocked, SIGTERM ignored;
 * win32/resist_polite_ends.c: nothing, as Windows ends a process only by TerminateProcess). */
#ifndef DOZIDADAD_TESTS_RESIST_POLITE_ENDS_H
#define DOZIDADAD_TESTS_RESIST_POLITE_ENDS_H

void ResistPoliteEnds(void);

#endif /* DOZIDADAD_TESTS_RESIST_POLITE_ENDS_H */
