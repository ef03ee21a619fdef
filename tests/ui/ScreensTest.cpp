// The real program under Xorg's dummy driver, whose outputs xrandr switches
// on and off and gives other modes while the program runs, with openbox
// managing the window. Two monitors side by side, the window on the second:
// that monitor switched off, then the first one's mode made smaller. The
// window must end wholly on the remaining monitor each time, and cannot be
// made smaller than the design where the screen has the room.
#include "ProgramWorld.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const char* const kXorg = "/usr/lib/xorg/Xorg";
const char* const kDummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
const char* const kOpenbox = "/usr/bin/openbox";
const char* const kXrandr = "/usr/bin/xrandr";
const char* const kXdotool = "/usr/bin/xdotool";
const char* const kXwininfo = "/usr/bin/xwininfo";
const char* const kXprop = "/usr/bin/xprop";

// Sixteen outputs, of which xrandr switches on the ones the test wants; no
// input devices of the machine are taken (xdotool uses XTEST).
const char* const kXorgConf = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1366x768" 85.50 1366 1436 1579 1792 768 771 774 798
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2732 768
    Modes "1366x768" "1280x720"
  EndSubSection
EndSection
)";

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Inside(const Rect& area) const
    {
        return x >= area.x && y >= area.y && x + width <= area.x + area.width && y + height <= area.y + area.height;
    }
    std::string Text() const
    {
        return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
    }
};

// Runs an X client on `display`; what it printed, and whether it ended with 0.
std::string RunX(const std::string& display, const std::vector<std::string>& argv, bool* ok = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return std::string();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        setenv("DISPLAY", display.c_str(), 1);
        ExecArgv(argv);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (ok != nullptr)
        *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

// The number after `label` in xwininfo's report.
int Field(const std::string& report, const std::string& label)
{
    const size_t at = report.find(label);
    return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + label.size());
}

// The program's main window (its widest window of that title on screen) in
// root coordinates; width 0 while there is none.
Rect MainWindow(const std::string& display)
{
    Rect widest;
    std::istringstream ids(RunX(display, { kXdotool, "search", "--onlyvisible", "--name", "^Kestrovane Gearhold$" }));
    std::string id;
    while (ids >> id) {
        const std::string report = RunX(display, { kXwininfo, "-id", id });
        if (report.find("IsViewable") == std::string::npos)
            continue;
        const Rect r { Field(report, "Absolute upper-left X:"), Field(report, "Absolute upper-left Y:"),
            Field(report, "Width:"), Field(report, "Height:") };
        if (r.width > widest.width)
            widest = r;
    }
    return widest;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
    const std::string& log, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        for (int other = 3; other < 1024; ++other)
            if (other != keepFd)
                close(other);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        ExecArgv(argv);
    }
    return pid;
}

// Ends a process of the test's when the test ends, however it ends.
class StopOnExit {
public:
    explicit StopOnExit(pid_t pid)
        : m_pid(pid)
    {
    }
    ~StopOnExit()
    {
        if (m_pid > 0)
            StopProgram(m_pid, 10000);
    }
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;

private:
    pid_t m_pid;
};

// The program's own account of where it put its window, from its trace log.
std::string Placements(const ProgramWorld& w)
{
    std::istringstream log(TraceLogText(w));
    std::string lines;
    for (std::string line; std::getline(log, line);)
        if (line.find("dialogMain: window") != std::string::npos)
            lines += line + "\n";
    return lines;
}

} // namespace

TEST(XorgScreens, TheWindowStaysWhollyOnScreenWhenItsMonitorGoesAndTheModeShrinks)
{
    for (const char* tool : { kXorg, kDummyDriver, kOpenbox, kXrandr, kXdotool, kXwininfo, kXprop }) {
        if (access(tool, R_OK) != 0) {
            GTEST_SKIP() << "needs " << tool
                         << ": apt-get install xserver-xorg-core xserver-xorg-video-dummy openbox x11-xserver-utils "
                            "xdotool x11-utils";
        }
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "Xorg with a configuration file of the test's own runs only as root";
    }
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    const std::string conf = w.root + "/xorg.conf";
    {
        FILE* f = fopen(conf.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(kXorgConf, f);
        fclose(f);
    }
    mkdir((w.root + "/xorg.conf.d").c_str(), 0700);

    // Xorg names its display on a pipe once it takes clients.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string xorgLog = w.root + "/xorg.log";
    const pid_t xorg
        = Spawn({ kXorg, "-displayfd", std::to_string(fds[1]), "-config", conf, "-configdir", w.root + "/xorg.conf.d",
                    "-logfile", w.root + "/Xorg.0.log", "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts" },
            {}, xorgLog, fds[1]);
    ASSERT_GT(xorg, 0);
    close(fds[1]);
    const std::string number = ReadLine(fds[0]);
    close(fds[0]);
    const StopOnExit stopXorg(xorg);
    ASSERT_FALSE(number.empty()) << ReadWholeFile(xorgLog) << ReadWholeFile(w.root + "/Xorg.0.log");
    const std::string display = ":" + number;

    // Two monitors of 1366 x 768 side by side, the left one primary.
    bool ok = false;
    RunX(display, { kXrandr, "--addmode", "DUMMY1", "1366x768" }, &ok);
    ASSERT_TRUE(ok);
    const std::string both = RunX(display,
        { kXrandr, "--output", "DUMMY0", "--mode", "1366x768", "--primary", "--output", "DUMMY1", "--mode", "1366x768",
            "--right-of", "DUMMY0" },
        &ok);
    ASSERT_TRUE(ok) << both;
    // The dummy driver reports an output connected once asked again after it
    // was switched on; until then Qt, which reads the last report, leaves it out.
    const std::string query = RunX(display, { kXrandr, "--query" }, &ok);
    ASSERT_NE(query.find("DUMMY1 connected 1366x768+1366+0"), std::string::npos) << query;

    const pid_t wm = Spawn({ kOpenbox, "--sm-disable" }, { { "DISPLAY", display }, { "HOME", w.root + "/home" } },
        w.root + "/openbox.log");
    ASSERT_GT(wm, 0);
    const StopOnExit stopWm(wm);
    ASSERT_TRUE(WaitTrue(
        [&] {
            return RunX(display, { kXprop, "-root", "_NET_SUPPORTING_WM_CHECK" }).find("window id")
                != std::string::npos;
        },
        30000))
        << ReadWholeFile(w.root + "/openbox.log");

    // The pointer on the second monitor: the window takes that monitor's size.
    RunX(display, { kXdotool, "mousemove", "2000", "300" }, &ok);
    ASSERT_TRUE(ok);
    const std::string output = w.root + "/terminal.txt";
    const pid_t app = w.Start({ { "DISPLAY", display }, { "QT_QPA_PLATFORM", "xcb" } }, output);
    ASSERT_GT(app, 0);
    const StopOnExit stopApp(app);

    Rect window;
    ASSERT_TRUE(WaitTrue(
        [&] {
            window = MainWindow(display);
            return window.width >= 1000;
        },
        120000))
        << "no main window; program output:\n"
        << ReadWholeFile(output);
    EXPECT_EQ(window.height, 768) << window.Text();

    // Wholly on the second monitor, as a person would have put it.
    const std::string id = RunX(display, { kXdotool, "search", "--onlyvisible", "--name", "^Kestrovane Gearhold$" });
    for (std::istringstream ids(id); ids;) {
        std::string one;
        if (ids >> one)
            RunX(display, { kXdotool, "windowmove", one, "1400", "0" });
    }
    // Whether the main window comes to lie wholly inside area.
    const auto endsInside = [&](const Rect& area) {
        return WaitTrue(
            [&] {
                window = MainWindow(display);
                return window.Inside(area);
            },
            30000);
    };
    ASSERT_TRUE(endsInside({ 1366, 0, 1366, 768 })) << window.Text();

    // Asks for the window at 600 x 400 and then at x: once it is at x the
    // window manager has answered the size too. What the window then is.
    const auto shrunkAt = [&](int x) {
        for (std::istringstream ids(id); ids;) {
            std::string one;
            if (ids >> one)
                RunX(display, { kXdotool, "windowsize", one, "600", "400", "windowmove", one, std::to_string(x), "0" });
        }
        WaitTrue(
            [&] {
                window = MainWindow(display);
                return window.x == x;
            },
            30000);
        return window;
    };

    // The second monitor switched off.
    RunX(display, { kXrandr, "--output", "DUMMY1", "--off" }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(endsInside({ 0, 0, 1366, 768 })) << "after the second monitor went: " << window.Text() << "\n"
                                                 << Placements(w);
    // 1366 x 768 without a panel: no smaller than the design's width and the screen's height.
    Rect shrunk = shrunkAt(100);
    EXPECT_EQ(shrunk.x, 100) << shrunk.Text();
    EXPECT_GE(shrunk.width, 1220) << shrunk.Text();
    EXPECT_GE(shrunk.height, 768) << shrunk.Text();

    // The first monitor's mode made smaller than the window: it fits whole.
    RunX(display, { kXrandr, "--output", "DUMMY0", "--mode", "1280x720" }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(endsInside({ 0, 0, 1280, 720 })) << "after the mode change to 1280 x 720: " << window.Text() << "\n"
                                                 << Placements(w);
    shrunk = shrunkAt(30);
    EXPECT_EQ(shrunk.x, 30) << shrunk.Text();
    EXPECT_GE(shrunk.width, 1220) << shrunk.Text();
    EXPECT_GE(shrunk.height, 720) << shrunk.Text();

    int status = 0;
    EXPECT_EQ(waitpid(app, &status, WNOHANG), 0) << "the program ended:\n" << ReadWholeFile(output);
}
