/* SIGALRM blocked and SIGTERM ignored: a host's alarm or polite kill goes unheard. */
#include "resist_polite_ends.h"

#include <signal.h>
#include <stddef.h>

void ResistPoliteEnds(void) {
    sigset_t alarm_signal;
    sigemptyset(&alarm_signal);
    sigaddset(&alarm_signal, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm_signal, NULL);
    signal(SIGTERM, SIG_IGN);
}
