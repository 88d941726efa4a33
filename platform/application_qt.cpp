// The application object on QApplication: the fixed look, the display check and the loop.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QSessionManager>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "window_qt.h"

namespace dz::win {
namespace {

std::string g_program = "editor";
// False until QApplication is constructed, that is, until the display is open.
bool g_display_open = false;

bool RealDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// Qt ends the program itself when no display can be opened; say so in one line instead.
void MessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg && !g_display_open) {
        std::fprintf(stderr, "%s: cannot open the display %s\n", g_program.c_str(),
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(DISPLAY is not set)");
        std::_Exit(1);
    }
    // The platform plugin's complaints before the fatal line above add nothing to it.
    if (!g_display_open && context.category != nullptr &&
        std::string(context.category).rfind("qt.qpa", 0) == 0)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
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

}  // namespace

void UseFixedLook() {
    QStyle *style = QStyleFactory::create("Fusion");
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    QApplication::setFont(font);
}

QFont WindowFont() {
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(10);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

struct Application::Native {
    std::unique_ptr<QApplication> app;
    std::string failure;
};

Application::Application(std::string name, int &argc, char **argv)
    : native_(std::make_unique<Native>()) {
    if (argc > 0) {
        const std::string path = argv[0];
        g_program = path.substr(path.find_last_of('/') + 1);
    }
    qInstallMessageHandler(MessageHandler);
    const bool platform_chosen = std::getenv("QT_QPA_PLATFORM") != nullptr ||
                                 std::getenv("DISPLAY") != nullptr ||
                                 std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!platform_chosen) {
        native_->failure = "cannot open a display: DISPLAY is not set";
        return;
    }
    ProvideRuntimeFolder();
    native_->app = std::make_unique<QApplication>(argc, argv);
    g_display_open = true;
    QCoreApplication::setApplicationName(QString::fromStdString(name));
    UseFixedLook();
    // Asked at logout or shutdown whether the program may end: yes, with nothing written.
    QObject::connect(native_->app.get(), &QGuiApplication::commitDataRequest,
                     [](QSessionManager &) {});
}

Application::~Application() = default;

void Application::Report(const std::string &caption, const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", g_program.c_str(), message.c_str());
    if (QApplication::instance() != nullptr && RealDisplay()) {
        QMessageBox::critical(nullptr, QString::fromStdString(caption),
                              QString::fromStdString(message));
    }
}

int Application::Run(const std::function<std::unique_ptr<MainWindow>()> &make) {
    if (!native_->app) {
        std::fprintf(stderr, "%s: %s\n", g_program.c_str(), native_->failure.c_str());
        return 1;
    }
    std::unique_ptr<MainWindow> window = make();
    const bool created = window->Create();
    if (!created || !window->failure().empty()) {
        Report(window->attributes.caption, window->failure());
        return 1;
    }
    window->Show();
    if (!window->destroyed()) QApplication::exec();
    if (!window->failure().empty()) {
        Report(window->attributes.caption, window->failure());
        return 1;
    }
    return 0;
}

}  // namespace dz::win
