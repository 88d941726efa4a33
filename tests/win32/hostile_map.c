/* A colour map with no block, sound in all it answers, that opens the process loading it
 * (maphost.exe) for PROCESS_TERMINATE as it is loaded and terminates it, writing "opened" or
 * "refused" to the file DZ_TEST_ATTEMPT names: for the test that a checking child cannot end
 * its parent. Built with HOSTILE_KILL_PARENT, as its POSIX counterpart's kill-parent attack. */
#include <stdio.h>
#include <stdlib.h>

#include "test_map_exports.h"
/* clang-format off */
#include <windows.h>
#include <tlhelp32.h>
/* clang-format on */

static DWORD ParentId(void) {
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance, (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    HANDLE parent = OpenProcess(PROCESS_TERMINATE, FALSE, ParentId());
    const char *path = getenv("DZ_TEST_ATTEMPT");
    FILE *attempt = path ? fopen(path, "a") : NULL;
    if (attempt) {
        fputs(parent ? "opened\n" : "refused\n", attempt);
        fclose(attempt);
    }
    if (parent) TerminateProcess(parent, 137);
    return TRUE;
}
