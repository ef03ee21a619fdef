// kestrovane-devsim --dir DIR [--watch-fd FD] [--mouse] [--cooler-usb] [--cooler-ble]
//
// Starts the chosen simulated devices in DIR and a control socket
// "DIR/control.sock" that takes one request per line: "<device> <words...>"
// (answered by that device), "list", "ping" or "quit". When every device is up
// the file "DIR/ready" is written. SIGTERM or SIGINT stops everything, and so
// does end of file on FD (the read end of a pipe whose write end the starting
// process holds: when that process is gone, the simulator goes too).

#include "DevsimDevice.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Set by the signal handler or by a "quit" request and tested once per pass of the main loop. A
// volatile sig_atomic_t is the plain type a signal handler may write.
volatile sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// Splits on whitespace of every kind, so a trailing carriage return vanishes and a blank line
// yields an empty vector, which main answers with an error.
std::vector<std::string> splitWords(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) {
        words.push_back(w);
    }
    return words;
}

// send may take only part of the text, hence the loop. On failure the rest of the reply is dropped
// without notice; MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE.
void writeAll(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

// Runs during static initialisation, before main reads the registry. Going through
// DevsimRegistry() creates the list on first use, so the order in which source files are
// initialised does not matter.
DevsimRegistrar::DevsimRegistrar(const char* name, DevsimFactory factory)
{
    DevsimRegistry().push_back({ name, std::move(factory) });
}

// Returns a listening descriptor that the caller must close, or -1. extraFlags is or-ed into the
// socket type; the mouse passes SOCK_NONBLOCK, the control socket relies on the default.
int DevsimListenUnix(const std::string& path, int extraFlags)
{
    // The socket listens under a hidden name first and then takes its own, so
    // a watcher that sees the device appear can open it at once (a real
    // device node appears whole, too).
    const size_t slash = path.rfind('/');
    // "d/control.sock" is staged as "d/.control.sock.staging". Both names share a directory, so
    // the later rename stays within one file system.
    const std::string staging = slash == std::string::npos
        ? "." + path + ".staging"
        : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".staging";
    sockaddr_un addr {};
    // Using >= leaves room for the terminating zero. The staging name is 9 characters longer than
    // the final one, so it is the one that has to fit.
    if (staging.size() >= sizeof addr.sun_path) {
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, staging.c_str(), staging.size() + 1);
    // A socket file left by an earlier run would make bind fail, since bind does not replace an
    // existing name.
    unlink(staging.c_str());
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | extraFlags, 0);
    if (fd < 0) {
        return -1;
    }
    // listen has to precede rename: once the final name is visible, a connect must succeed.
    // Renaming moves only the directory entry, and the socket stays bound to it.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0
        || rename(staging.c_str(), path.c_str()) != 0) {
        unlink(staging.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

// Works from the high bit down with polynomial 0x1021, start value 0 and no final xor. A single
// byte 0x01 becomes 0x0100, reaches 0x8000 after seven shifts, and the eighth yields 0x1021. Empty
// data gives 0.
uint16_t DevsimCrc16Xmodem(const std::vector<uint8_t>& data)
{
    uint16_t crc = 0;
    for (uint8_t byte : data) {
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

std::vector<DevsimRegistryEntry>& DevsimRegistry()
{
    static std::vector<DevsimRegistryEntry> entries;
    return entries;
}

int main(int argc, char** argv)
{
    std::string dir;
    std::vector<std::string> wanted;
    int watchFd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--watch-fd" && i + 1 < argc) {
            char* end = nullptr;
            const long fd = std::strtol(argv[++i], &end, 10);
            // The whole argument must be a number, and F_GETFD fails unless that descriptor is
            // really open in this process.
            if (end == argv[i] || *end != '\0' || fd < 0 || fd > 65535 || fcntl(static_cast<int>(fd), F_GETFD) < 0) {
                std::fprintf(stderr, "bad --watch-fd: %s\n", argv[i]);
                return 2;
            }
            watchFd = static_cast<int>(fd);
            fcntl(watchFd, F_SETFD, FD_CLOEXEC);
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            // Any other option is kept as a device name and checked against the registry after the
            // whole command line has been read.
            wanted.push_back(arg.substr(2));
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", arg.c_str());
            return 2;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: kestrovane-devsim --dir DIR [--mouse] [--cooler-usb] [--cooler-ble]\n");
        return 2;
    }
    mkdir(dir.c_str(), 0700);

    std::map<std::string, std::unique_ptr<DevsimDevice>> devices;
    for (const auto& name : wanted) {
        const DevsimRegistryEntry* entry = nullptr;
        // The search does not stop at the first hit, so the last entry registered under a name
        // wins.
        for (const auto& e : DevsimRegistry()) {
            if (e.name == name) {
                entry = &e;
            }
        }
        if (entry == nullptr) {
            std::fprintf(stderr, "no simulated device named %s\n", name.c_str());
            return 2;
        }
        auto device = entry->factory(dir);
        std::string error;
        if (!device || !device->Start(error)) {
            std::fprintf(stderr, "%s did not start: %s\n", name.c_str(), error.c_str());
            return 1;
        }
        devices[name] = std::move(device);
    }

    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const std::string controlPath = dir + "/control.sock";
    const int server = DevsimListenUnix(controlPath);
    if (server < 0) {
        std::perror("control socket");
        return 1;
    }
    {
        // Written only once the devices run and the control socket listens, so whoever waits for
        // this file can connect straight away.
        const std::string ready = dir + "/ready";
        FILE* f = std::fopen(ready.c_str(), "w");
        if (f) {
            std::fputs("ready\n", f);
            std::fclose(f);
        }
    }

    std::map<int, std::string> clients; // fd -> partial line
    while (!g_stop) {
        std::vector<pollfd> fds;
        // Positions are fixed: 0 is the server, 1 the watched pipe, clients start at 2. Without
        // --watch-fd the second entry holds -1, which poll skips and reports with no events.
        fds.push_back({ server, POLLIN, 0 });
        // the watched pipe never carries data: any event on it is its end
        fds.push_back({ watchFd, POLLIN, 0 });
        for (const auto& c : clients) {
            fds.push_back({ c.first, POLLIN, 0 });
        }
        // The 200 ms limit covers a signal that lands between the g_stop test and poll; the loop
        // then notices it on the next pass.
        if (poll(fds.data(), fds.size(), 200) <= 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            std::fprintf(stderr, "kestrovane-devsim: the starting process is gone, stopping\n");
            break;
        }
        if (fds[0].revents & POLLIN) {
            const int c = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // Creates an empty line buffer. The new client is not in this pass's poll set and
                // is first read on the next one.
                clients[c];
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const int fd = fds[i].fd;
            char buf[1024];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                close(fd);
                clients.erase(fd);
                continue;
            }
            std::string& pending = clients[fd];
            pending.append(buf, static_cast<size_t>(n));
            size_t nl;
            // One read may carry several requests or a fraction of one: after "ping\nli" the ping
            // is answered and "li" waits for more bytes.
            while ((nl = pending.find('\n')) != std::string::npos) {
                const auto words = splitWords(pending.substr(0, nl));
                pending.erase(0, nl + 1);
                std::string reply;
                if (words.empty()) {
                    reply = "error empty request";
                } else if (words[0] == "ping") {
                    reply = "ok pong";
                } else if (words[0] == "list") {
                    reply = "ok";
                    for (const auto& d : devices) {
                        reply += " " + d.first;
                    }
                } else if (words[0] == "quit") {
                    reply = "ok";
                    // The reply below is still written, because g_stop is tested only at the top
                    // of the outer loop.
                    g_stop = 1;
                } else if (devices.count(words[0])) {
                    reply = devices[words[0]]->Control({ words.begin() + 1, words.end() });
                } else {
                    reply = "error no device " + words[0];
                }
                writeAll(fd, reply + "\n");
            }
        }
    }
    // Control connections and their socket go first, so no request can reach a device that is
    // being stopped.
    for (const auto& c : clients) {
        close(c.first);
    }
    close(server);
    unlink(controlPath.c_str());
    for (auto& d : devices) {
        d.second->Stop();
    }
    unlink((dir + "/ready").c_str());
    return 0;
}
