// The program in a Wayland session: weston's headless compositor (pixman
// renderer, screenshots allowed) and the program on Qt's wayland platform.
// Its window appears on the compositor's output.
#include "ProgramWorld.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace {

bool Executable(const char* path)
{
    return access(path, X_OK) == 0;
}

// Runs a program with `env` added, in `cwd`, and waits for it (at most ms).
int RunAndWait(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
    const std::string& cwd, int ms)
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        ExecArgv(argv);
    }
    int code = -1;
    WaitTrue(
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid)
                return false;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        ms);
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return code;
}

// Pixels that differ between two screenshots of the same output.
int ChangedPixels(const QImage& before, const QImage& after)
{
    if (before.size() != after.size())
        return after.width() * after.height();
    int n = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            n += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    return n;
}

// A screenshot of the compositor's output (null when none could be taken).
QImage Screenshot(
    const char* shooter, const std::vector<std::pair<std::string, std::string>>& session, const std::string& folder)
{
    const QString shots = QString::fromStdString(folder);
    for (const QString& old : QDir(shots).entryList({ "*.png" }))
        QFile::remove(shots + "/" + old);
    if (RunAndWait({ shooter }, session, folder, 10000) != 0)
        return QImage();
    const QStringList files = QDir(shots).entryList({ "*.png" });
    return files.isEmpty() ? QImage() : QImage(shots + "/" + files.first());
}

} // namespace

TEST(WaylandSession, ProgramStartsAndShowsItsWindow)
{
    const char* const weston = "/usr/bin/weston";
    const char* const shooter = "/usr/bin/weston-screenshooter";
    const std::string plugin = std::string(KG_QT_PLUGIN_DIR) + "/platforms/libqwayland-generic.so";
    if (!Executable(weston) || !Executable(shooter) || access(plugin.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "needs weston (with weston-screenshooter) and qtwayland5 (" << plugin
                     << "): apt-get install weston qtwayland5";
    }
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    const std::string runtime = w.root + "/run";
    const std::string socket = "kg-wayland-test";
    const std::vector<std::pair<std::string, std::string>> session
        = { { "XDG_RUNTIME_DIR", runtime }, { "WAYLAND_DISPLAY", socket } };

    const pid_t compositor = fork();
    if (compositor == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const int fd = open((w.root + "/weston.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(weston, weston, "--backend=headless-backend.so", "--use-pixman", "--width=1600", "--height=1000",
            ("--socket=" + socket).c_str(), "--idle-time=0", "--debug", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(compositor, 0);
    ASSERT_TRUE(WaitTrue([&] { return access((runtime + "/" + socket).c_str(), F_OK) == 0; }, 20000))
        << ReadWholeFile(w.root + "/weston.log");

    // The empty desktop first, once it has settled (two shots alike).
    const std::string shots = w.root + "/tmp";
    QImage desktop;
    ASSERT_TRUE(WaitTrue(
        [&] {
            const QImage now = Screenshot(shooter, session, shots);
            const bool settled = !now.isNull() && !desktop.isNull() && ChangedPixels(desktop, now) == 0;
            desktop = now;
            return settled;
        },
        20000))
        << ReadWholeFile(w.root + "/weston.log");

    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--mouse" }));
    auto env = session;
    env.push_back({ "QT_QPA_PLATFORM", "wayland" });
    const std::string output = w.root + "/terminal.txt";
    const pid_t app = w.Start(env, output);
    ASSERT_GT(app, 0);

    // The window is drawn on the output: a large part of it changed.
    int drawn = 0;
    const bool seen = WaitTrue(
        [&] {
            const QImage now = Screenshot(shooter, session, shots);
            drawn = now.isNull() ? 0 : ChangedPixels(desktop, now);
            return drawn > 600 * 400;
        },
        60000);
    EXPECT_TRUE(seen) << drawn << " pixels drawn; program output:\n"
                      << ReadWholeFile(output) << "\ncompositor:\n"
                      << ReadWholeFile(w.root + "/weston.log");
    int status = 0;
    EXPECT_EQ(waitpid(app, &status, WNOHANG), 0) << "the program ended:\n" << ReadWholeFile(output);
    // What is drawn may still be the splash screen; the quit is asked of the
    // program once it serves (before that a SIGTERM ends it as any program).
    const std::string serving = "[" + std::to_string(app) + "] main: entering the event loop";
    EXPECT_TRUE(WaitTrue([&] { return TraceLogText(w).find(serving) != std::string::npos; }, 60000));
    EXPECT_EQ(StopProgram(app, 60000), 0);
    StopProgram(compositor, 10000);
    sim.Stop();
}
