// The application object on QApplication: the fixed look, the display check and the loop.
#include "application.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "quoted_text.h"
#include "widgets.h"

namespace dz::win {
namespace {

std::string g_program = "editor";
// False until QApplication is constructed, that is, until the display is open.
bool g_display_open = false;

bool RealDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// The display the platform choice names, for the line that says it cannot be opened.
std::string DisplayNamed() {
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value != nullptr && *value != '\0' ? std::string(value) : std::string();
    };
    const std::string platform = set("QT_QPA_PLATFORM");
    const std::string x = set("DISPLAY"), wayland = set("WAYLAND_DISPLAY");
    // The names come from the environment: shown quoted where they hold what a line cannot.
    const auto shown = [](const std::string &name) {
        return dz::Quoted(name, dz::Quote::kIfNeeded);
    };
    const std::string x_display =
        x.empty() ? "the display (DISPLAY is not set)" : "the display " + shown(x);
    const std::string wayland_display =
        "the Wayland display " + (wayland.empty() ? std::string("wayland-0") : shown(wayland));
    if (platform.rfind("wayland", 0) == 0) return wayland_display;
    if (platform.empty() && !wayland.empty()) return wayland_display + " or " + x_display;
    return x_display;
}

// What Qt says before the display is open: its platform plugins' attempts, told only if the
// display then opens, so that a failure is the one line below.
std::string g_held_messages;

// Qt ends the program itself when no display can be opened; say so in one line instead.
void MessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg && !g_display_open) {
        std::fprintf(stderr, "%s: cannot open %s\n", g_program.c_str(), DisplayNamed().c_str());
        std::_Exit(1);
    }
    const std::string line = qFormatLogMessage(type, context, message).toStdString() + "\n";
    if (!g_display_open) {
        // The platform plugin's own complaints add nothing once a display is open.
        if (context.category == nullptr || std::string(context.category).rfind("qt.qpa", 0) != 0)
            g_held_messages += line;
        return;
    }
    // A lost connection is told by more than one of Qt's threads at once: say it once.
    static std::mutex mutex;
    static std::string last;
    {
        const std::lock_guard<std::mutex> hold(mutex);
        if (line != last) std::fputs(line.c_str(), stderr);
        last = line;
    }
    if (type == QtFatalMsg) std::abort();
}

// Qt wants a private runtime folder, as a desktop session provides one, and warns on every
// start without it. Where none is set, give it this user's own folder under /tmp: made with
// mode 0700, or reused only if it is a directory of this user with exactly that mode (not a
// link). A folder that is set is never replaced: a Wayland socket lives there.
void ProvideRuntimeFolder() {
    const char *set = std::getenv("XDG_RUNTIME_DIR");
    if (set != nullptr && *set != '\0') return;
    const std::string folder = "/tmp/dozidadad-runtime-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) == 0) chmod(folder.c_str(), 0700);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 07777) != 0700)
        return;  // someone else's, or not private: Qt falls back and says so
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

// libdbus, which Qt's accessibility bridge and the GTK platform theme reach the session bus
// through, starts a bus of its own when a program asks for the session bus and none is set
// ("autolaunch": dbus-launch and a dbus-daemon, then the accessibility bus launcher, its bus
// and the registry that these activate). Those daemons outlive the editor, and each start
// waits for them. Where the session offers no bus, neither DBUS_SESSION_BUS_ADDRESS nor the
// user bus socket $XDG_RUNTIME_DIR/bus that libdbus and GLib look for next, the address is set
// to one that names no bus: dbus-launch(1) says that any address set stops the autolaunch, and
// "disabled:" is the one GLib and libdbus both refuse at once, quietly. No assistive tool is
// cut off: a screen reader listens on the user's session bus, never on one autolaunched for this
// program, and where a bus is set or the user bus exists nothing changes. Called before Qt
// starts and before XDG_RUNTIME_DIR may be given our own folder, which holds no bus.
void NoAutolaunchedSessionBus() {
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        struct stat st {};
        const std::string user_bus = std::string(runtime) + "/bus";
        if (lstat(user_bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid())
            return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// Fontconfig's set-up (reading its configuration and the font caches) is the largest part of
// the first text the window draws. Qt does it at the first paint; done on a thread of its own
// while QApplication connects to the display, it is done by the time Qt asks (fontconfig is
// thread-safe, should Qt reach it meanwhile).
std::thread LoadFontConfiguration() {
    return std::thread([] { FcInit(); });
}

}  // namespace

namespace {
std::unique_ptr<QApplication> g_app;
}

namespace backend {

const char *FolderSeparators() {
    return "/";
}

bool OpenDisplay(const std::string &program, const std::string &application, int &argc, char **argv,
                 std::string &failure) {
    g_program = program;
    qInstallMessageHandler(MessageHandler);
    const bool platform_chosen = std::getenv("QT_QPA_PLATFORM") != nullptr ||
                                 std::getenv("DISPLAY") != nullptr ||
                                 std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!platform_chosen) {
        failure = "cannot open a display: DISPLAY is not set";
        return false;
    }
    NoAutolaunchedSessionBus();
    ProvideRuntimeFolder();
    std::thread fonts = LoadFontConfiguration();
    g_app = std::make_unique<QApplication>(argc, argv);
    fonts.join();
    g_display_open = true;
    std::fputs(g_held_messages.c_str(), stderr);
    g_held_messages.clear();
    QCoreApplication::setApplicationName(QString::fromStdString(application));
    UseFixedLook();
    // Asked at logout or shutdown whether the program may end: yes, with nothing written.
    QObject::connect(g_app.get(), &QGuiApplication::commitDataRequest, [](QSessionManager &) {});
    return true;
}

void CloseDisplay() {
    g_app.reset();
}

bool DisplayOpen() {
    return QApplication::instance() != nullptr;
}

void RunLoop() {
    QApplication::exec();
}

void EndLoop() {
    QCoreApplication::quit();
}

void WatchDescriptor(int fd, std::function<void()> ready) {
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, g_app.get());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, std::move(ready));
}

void ShowFailure(const std::string &caption, const std::string &message) {
    if (RealDisplay())
        QMessageBox::critical(nullptr, QString::fromStdString(caption),
                              QString::fromStdString(message));
}

}  // namespace backend
}  // namespace dz::win
