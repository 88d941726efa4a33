/* A colour map with no block, sound in all it answers, that does to the process loading it the
 * one thing its build selects, for the tests of how maphost loads plug-ins:
 *   PROCESS_SPIN       INITPARAMETER spins for ever, deaf to every request to end that a
 *                      process may refuse (resist_polite_ends.h);
 *   PROCESS_ORPHAN     loading it starts a process that leaves the process group (setsid) and
 *                      sleeps for ever, its pid added to the file DZ_TEST_PID_FILE names;
 *   PROCESS_HOG        GETSIZE takes memory without end (8 GiB at most, then it spins, so that
 *                      a host without a bound does not take the machine's memory);
 *   PROCESS_MARKER     loading it creates the file DZ_TEST_MARKER names;
 *   PROCESS_KEEP_OPEN  loading it opens the file DZ_TEST_KEEP_OPEN names for writing and keeps
 *                      it open, on the lowest free descriptor as any file opened would be. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The other exports come from test_map_exports.h. On Windows only PROCESS_SPIN and PROCESS_HOG
 * are built. */
#ifdef PROCESS_SPIN
#define TEST_MAP_OWN_INITPARAMETER
#endif
#ifdef PROCESS_HOG
#define TEST_MAP_OWN_GETSIZE
#endif
#include "resist_polite_ends.h"
#include "test_map_exports.h"

#ifdef PROCESS_ORPHAN
__attribute__((constructor)) static void StartOrphan(void) {
    const char *pid_file = getenv("DZ_TEST_PID_FILE");
    int ready[2];
    if (pid_file == NULL || pipe(ready) != 0) return;
    if (fork() != 0) {
        /* The loader goes on once the orphan has written its pid and left the group. */
        char byte;
        close(ready[1]);
        (void)!read(ready[0], &byte, 1);
        close(ready[0]);
        return;
    }
    close(ready[0]);
    const int fd = open(pid_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char text[24];
        const int n = snprintf(text, sizeof text, "%d\n", (int)getpid());
        (void)!write(fd, text, (size_t)n);
        close(fd);
    }
    setsid();
    (void)!write(ready[1], "r", 1);
    close(ready[1]);
    for (;;) pause();
}
#endif

#ifdef PROCESS_MARKER
__attribute__((constructor)) static void LeaveMarker(void) {
    const char *marker = getenv("DZ_TEST_MARKER");
    if (marker != NULL) close(open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}
#endif

#ifdef PROCESS_KEEP_OPEN
__attribute__((constructor)) static void KeepOpen(void) {
    const char *path = getenv("DZ_TEST_KEEP_OPEN");
    if (path != NULL) (void)open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
}
#endif

#if defined(PROCESS_SPIN) || defined(PROCESS_HOG)
static void Spin(void) {
    for (volatile unsigned long n = 0;; n = n + 1) {
    }
}
#endif

#ifdef PROCESS_SPIN
uint16_t MAPPLUGIN_CALL INITPARAMETER(void) {
    ResistPoliteEnds();
    Spin();
    return 0;
}
#endif

#ifdef PROCESS_HOG
uint16_t MAPPLUGIN_CALL GETSIZE(void) {
    const size_t piece = (size_t)64 << 20;
    for (uint64_t taken = 0; taken < ((uint64_t)8 << 30); taken += piece) {
        char *memory = malloc(piece);
        memset(memory, 1, piece); /* no memory: a crash, as a careless plug-in's */
    }
    Spin();
    return 0;
}
#endif
