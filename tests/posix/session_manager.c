/* A minimal X session manager for one client, to try a logout on a program.
 *
 * Usage: session_manager PROGRAM ARGS...
 * Starts PROGRAM with SESSION_MANAGER pointing here and prints, one per line:
 *   "pid N"                    the program's process id
 *   "registered"               the program joined the session
 * then waits for a line on standard input, asks the program to save itself for a shutdown
 * (interaction allowed), and prints what it answers:
 *   "interact-request"         it asked to talk to the user first (granted)
 *   "interact-done cancel=C"   it finished talking; C = 1 if it cancelled the shutdown
 *   "save-yourself-done success=S"
 * and, if the shutdown was not cancelled, tells it to die and prints "exit N" with its exit
 * code. */
#define _DEFAULT_SOURCE
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static SmsConn client = NULL;
static int registered = 0, save_done = 0, cancelled = 0;

static Status RegisterClient(SmsConn conn, SmPointer data, char *previous_id) {
    (void)data;
    (void)previous_id;
    char *id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id);
    free(id);
    registered = 1;
    printf("registered\n");
    fflush(stdout);
    return 1;
}

static void InteractRequest(SmsConn conn, SmPointer data, int dialog_type) {
    (void)data;
    (void)dialog_type;
    printf("interact-request\n");
    fflush(stdout);
    SmsInteract(conn);
}

static void InteractDone(SmsConn conn, SmPointer data, Bool cancel_shutdown) {
    (void)conn;
    (void)data;
    cancelled = cancel_shutdown ? 1 : 0;
    printf("interact-done cancel=%d\n", cancelled);
    fflush(stdout);
}

static void SaveYourselfDone(SmsConn conn, SmPointer data, Bool success) {
    (void)conn;
    (void)data;
    printf("save-yourself-done success=%d\n", success ? 1 : 0);
    fflush(stdout);
    save_done = 1;
}

static void SaveYourselfRequest(SmsConn conn, SmPointer data, int type, Bool shutdown,
                                int style, Bool fast, Bool global) {
    (void)conn, (void)data, (void)type, (void)shutdown, (void)style, (void)fast, (void)global;
}
static void Phase2Request(SmsConn conn, SmPointer data) { (void)data, SmsSaveYourselfPhase2(conn); }
static void CloseConnection(SmsConn conn, SmPointer data, int count, char **reasons) {
    (void)data;
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    client = NULL;
}
static void SetProperties(SmsConn conn, SmPointer data, int count, SmProp **props) {
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    free(props);
}
static void DeleteProperties(SmsConn conn, SmPointer data, int count, char **names) {
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i) free(names[i]);
    free(names);
}
static void GetProperties(SmsConn conn, SmPointer data) { (void)data, SmsReturnProperties(conn, 0, NULL); }

static Status NewClient(SmsConn conn, SmPointer data, unsigned long *mask, SmsCallbacks *cb,
                        char **failure) {
    (void)data;
    (void)failure;
    client = conn;
    memset(cb, 0, sizeof *cb);
    cb->register_client.callback = RegisterClient;
    cb->interact_request.callback = InteractRequest;
    cb->interact_done.callback = InteractDone;
    cb->save_yourself_request.callback = SaveYourselfRequest;
    cb->save_yourself_phase2_request.callback = Phase2Request;
    cb->save_yourself_done.callback = SaveYourselfDone;
    cb->close_connection.callback = CloseConnection;
    cb->set_properties.callback = SetProperties;
    cb->delete_properties.callback = DeleteProperties;
    cb->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

static Bool AnyHost(char *hostname) {
    (void)hostname;
    return True;
}

static IceListenObj *listeners;
static int listener_count;
static IceConn connections[8];
static int connection_count;

/* Serves ICE traffic for up to `ms` milliseconds, or until *done becomes true. */
static void Serve(int ms, const int *done) {
    for (int waited = 0; waited < ms && !(done && *done); waited += 50) {
        struct pollfd fds[16];
        int n = 0;
        for (int i = 0; i < listener_count; ++i)
            fds[n++] = (struct pollfd){IceGetListenConnectionNumber(listeners[i]), POLLIN, 0};
        for (int i = 0; i < connection_count; ++i)
            fds[n++] = (struct pollfd){IceConnectionNumber(connections[i]), POLLIN, 0};
        if (poll(fds, (nfds_t)n, 50) <= 0) continue;
        for (int i = 0; i < listener_count; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listeners[i], &status);
            if (conn != NULL && connection_count < 8) connections[connection_count++] = conn;
        }
        for (int i = connection_count - 1; i >= 0; --i) {
            if (!(fds[listener_count + i].revents & (POLLIN | POLLHUP))) continue;
            if (IceProcessMessages(connections[i], NULL, NULL) ==
                IceProcessMessagesConnectionClosed) {
                connections[i] = connections[--connection_count];
            }
        }
    }
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: session_manager PROGRAM ARGS...\n");
        return 2;
    }
    char error[256];
    if (!SmsInitialize("dozidadad-test", "1.0", NewClient, NULL, AnyHost, sizeof error, error) ||
        !IceListenForConnections(&listener_count, &listeners, sizeof error, error)) {
        fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listener_count; ++i) IceSetHostBasedAuthProc(listeners[i], AnyHost);
    char *address = IceComposeNetworkIdList(listener_count, listeners);
    setenv("SESSION_MANAGER", address, 1);
    free(address);

    const pid_t pid = fork();
    if (pid == 0) {
        for (int i = 0; i < listener_count; ++i) close(IceGetListenConnectionNumber(listeners[i]));
        execv(argv[1], argv + 1);
        _exit(127);
    }
    printf("pid %d\n", (int)pid);
    fflush(stdout);

    Serve(20000, &registered);
    if (!registered) {
        fprintf(stderr, "session_manager: the program never joined the session\n");
        kill(pid, SIGTERM);
        return 1;
    }
    /* Keep the connection served while the test drives the program, until it says "logout". */
    for (;;) {
        struct pollfd in = {0, POLLIN, 0};
        if (poll(&in, 1, 0) > 0) break;
        Serve(50, NULL);
    }
    if (client != NULL)
        SmsSaveYourself(client, SmSaveBoth, True /* shutdown */, SmInteractStyleAny, False);
    Serve(20000, &save_done);
    if (!cancelled && client != NULL) SmsDie(client);
    int status = 0;
    for (int waited = 0; waited < 20000; waited += 50) {
        Serve(50, NULL);
        usleep(50 * 1000);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            printf("exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            fflush(stdout);
            return 0;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    printf("still running\n");
    fflush(stdout);
    return 0;
}
