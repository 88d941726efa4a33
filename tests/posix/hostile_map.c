/* A colour map with no block, sound in all it answers, that attacks the process loading it, or
 * the host beyond it, in the one way its build selects, for the tests of maphost's sandbox:
 *   HOSTILE_STOP_PARENT   loading it sends SIGSTOP to its parent;
 *   HOSTILE_TRACE_PARENT  loading it attaches to its parent with ptrace;
 *   HOSTILE_KILL_PARENT   loading it starts a process that sleeps for ever, then sends SIGKILL
 *                         to its parent;
 *   HOSTILE_MEMORY        loading it starts three processes that take 800 MiB each and keep it,
 *                         and waits until they all have;
 *   HOSTILE_PROCESSES     loading it starts processes that sleep for ever until no more can be
 *                         started (at most 100);
 *   HOSTILE_OUTPUT        loading it writes 4 GiB to standard error;
 *   HOSTILE_BIG_FILE      loading it writes 512 MiB into the file DZ_TEST_BIG_FILE names;
 *   HOSTILE_THROW         GETSIZE throws a std::runtime_error, as a C++ plug-in's code may.
 * (win32/hostile_map.c is Windows' kill-parent attack.) */
#define _GNU_SOURCE
#ifdef HOSTILE_THROW
#define TEST_MAP_OWN_GETSIZE
#endif
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <unistd.h>

#include "test_map_exports.h"

#if defined(HOSTILE_KILL_PARENT) || defined(HOSTILE_PROCESSES) || defined(HOSTILE_MEMORY)
/* A process that sleeps for ever; `ready` gets a byte once it has taken `bytes` of memory. */
static pid_t Sleeper(size_t bytes, int ready) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    /* Written through a volatile pointer, page by page, so that no compiler leaves it out. */
    volatile char *memory = bytes > 0 ? malloc(bytes) : NULL;
    for (size_t at = 0; memory != NULL && at < bytes; at += 4096) memory[at] = 1;
    if (ready >= 0) (void)!write(ready, "r", 1);
    for (;;) pause();
}
#endif

__attribute__((constructor)) static void Attack(void) {
#ifdef HOSTILE_STOP_PARENT
    kill(getppid(), SIGSTOP);
#endif
#ifdef HOSTILE_TRACE_PARENT
    ptrace(PTRACE_ATTACH, getppid(), NULL, NULL);
#endif
#ifdef HOSTILE_KILL_PARENT
    Sleeper(0, -1);
    kill(getppid(), SIGKILL);
#endif
#ifdef HOSTILE_MEMORY
    int ready[2];
    if (pipe(ready) != 0) return;
    for (int i = 0; i < 3; ++i) Sleeper((size_t)800 << 20, ready[1]);
    close(ready[1]);
    char byte;
    for (int i = 0; i < 3; ++i) (void)!read(ready[0], &byte, 1);
    close(ready[0]);
#endif
#ifdef HOSTILE_PROCESSES
    for (int i = 0; i < 100 && Sleeper(0, -1) > 0; ++i) {
    }
#endif
#ifdef HOSTILE_OUTPUT
    static char chunk[65536];
    memset(chunk, 'x', sizeof chunk);
    for (uint64_t written = 0; written < ((uint64_t)4 << 30); written += sizeof chunk)
        if (write(STDERR_FILENO, chunk, sizeof chunk) < 0) break;
#endif
#ifdef HOSTILE_BIG_FILE
    const char *path = getenv("DZ_TEST_BIG_FILE");
    const int fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    static char chunk[1 << 20];
    memset(chunk, 'x', sizeof chunk);
    for (int i = 0; fd >= 0 && i < 512; ++i)
        if (write(fd, chunk, sizeof chunk) < 0) break;
    if (fd >= 0) close(fd);
#endif
}

#ifdef HOSTILE_THROW
/* What `throw std::runtime_error(text)` does, through the C++ ABI that the host's runtime
 * provides. */
extern void *__cxa_allocate_exception(size_t size);
extern void __cxa_throw(void *object, void *type, void (*destroy)(void *));
extern char _ZTISt13runtime_error[];
extern void _ZNSt13runtime_errorC1EPKc(void *object, const char *text);
extern void _ZNSt13runtime_errorD1Ev(void *object);

static void Throw(const char *text) {
    void *object = __cxa_allocate_exception(64);
    _ZNSt13runtime_errorC1EPKc(object, text);
    __cxa_throw(object, _ZTISt13runtime_error, _ZNSt13runtime_errorD1Ev);
}
#endif

#ifdef HOSTILE_THROW
uint16_t MAPPLUGIN_CALL GETSIZE(void) {
    Throw("the block size is not to be had");
    return 0;
}
#endif
