// Flashsmith: burns a TYK44 firmware image into the mouse's update mode over
// HID (output report 0xD0, input report 0xD1), through Pointerwire's HID
// functions, so it works on hidraw and on the simulated mouse alike. Prints
// "All images burnt successfully." after a burn the mouse accepted. Every wait
// is bounded; the whole run stays well below the 120 s the application allows.
#include "FlashImage.h"
#include "Pointerwire.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFindDeviceMs = 20000;
// No command starts after this much of the run, so a run ends (between two
// writes) well within the 120 s the application gives it.
constexpr int kRunLimitMs = 90000;
const auto g_runStart = std::chrono::steady_clock::now();

bool PastRunLimit()
{
    return std::chrono::steady_clock::now() - g_runStart > std::chrono::milliseconds(kRunLimitMs);
}
constexpr int kReplyMs = 2000;
constexpr size_t kReportSize = 64; // report id and 63 bytes
constexpr unsigned short kUpdateUsagePage = 0xFF00;

struct HidCloser {
    hid_device* dev = nullptr;
    ~HidCloser()
    {
        if (dev != nullptr) {
            hid_close(dev);
        }
    }
};

hid_device* FindUpdateInterface(unsigned vendorId, unsigned productId)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFindDeviceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        hid_device_info* list
            = hid_enumerate(static_cast<unsigned short>(vendorId), static_cast<unsigned short>(productId));
        std::string path;
        for (hid_device_info* d = list; d != nullptr; d = d->next) {
            if (d->usage_page == kUpdateUsagePage && d->path != nullptr) {
                path = d->path;
                break;
            }
        }
        hid_free_enumeration(list);
        if (!path.empty()) {
            if (hid_device* dev = hid_open_path(path.c_str())) {
                return dev;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

// Sends one command and returns the answer's status (-1: no answer).
int Ask(hid_device* dev, const std::vector<uint8_t>& command, std::vector<uint8_t>* answer = nullptr)
{
    if (PastRunLimit()) {
        std::printf("Error: the run took too long.\n");
        return -2;
    }
    std::vector<uint8_t> report(kReportSize, 0);
    report[0] = 0xD0;
    std::copy(command.begin(), command.end(), report.begin() + 1);
    if (hid_write(dev, report.data(), report.size()) < 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
    while (std::chrono::steady_clock::now() < deadline) {
        uint8_t in[kReportSize] = {};
        const int n = hid_read_timeout(dev, in, sizeof in, 200);
        if (n < 0) {
            return -1;
        }
        if (n >= 3 && in[0] == 0xD1 && in[1] == command[0]) {
            if (answer != nullptr) {
                answer->assign(in, in + n);
            }
            return in[2];
        }
    }
    return -1;
}

void PutLe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}

int Burn(const Flashsmith::structImage& image, hid_device* dev)
{
    const std::vector<uint8_t>& bytes = image.bytes;
    std::vector<uint8_t> begin { 0x02 };
    PutLe32(begin, static_cast<uint32_t>(bytes.size()));
    const uint16_t crc = Flashsmith::Crc16Xmodem(bytes);
    begin.push_back(static_cast<uint8_t>(crc));
    begin.push_back(static_cast<uint8_t>(crc >> 8));
    if (Ask(dev, begin) != 0) {
        std::printf("Error: the mouse refused the image size.\n");
        return 1;
    }
    for (size_t offset = 0; offset < bytes.size(); offset += Flashsmith::kChunk) {
        const size_t n = std::min(Flashsmith::kChunk, bytes.size() - offset);
        std::vector<uint8_t> data { 0x03 };
        PutLe32(data, static_cast<uint32_t>(offset));
        data.push_back(static_cast<uint8_t>(n));
        data.insert(
            data.end(), bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + n));
        const int status = Ask(dev, data);
        if (status != 0) {
            std::printf("Error: writing at offset %zu failed (%d).\n", offset, status);
            return 1;
        }
    }
    const int status = Ask(dev, { 0x04 });
    if (status != 0) {
        std::printf("Error: the mouse did not accept the image (%d).\n", status);
        return 1;
    }
    return 0;
}

} // namespace

int Run(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    Flashsmith::structArguments a;
    std::string why;
    if (!Flashsmith::ParseArguments(args, a, why)) {
        std::printf("Error: %s\n", why.c_str());
        return 2;
    }
    std::ifstream file(a.imagePath, std::ios::binary);
    if (!file) {
        std::printf("Error: cannot read %s\n", a.imagePath.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + file.gcount());
        if (bytes.size() > Flashsmith::kMaxImage) {
            break;
        }
    }
    Flashsmith::structImage image;
    if (!Flashsmith::ParseImage(bytes, image, why)) {
        std::printf("Error: %s\n", why.c_str());
        return 1;
    }
    std::printf("Image %u.%u.%u.%u, %zu bytes\n", image.version[0], image.version[1], image.version[2],
        image.version[3], image.bytes.size());
    hid_init();
    HidCloser dev;
    dev.dev = FindUpdateInterface(a.vendorId, a.productId);
    if (dev.dev == nullptr) {
        std::printf("Error: no device %04x:%04x in update mode\n", a.vendorId, a.productId);
        return 1;
    }
    const int result = Burn(image, dev.dev);
    if (result == 0) {
        std::printf("All images burnt successfully.\n");
    }
    return result;
}

int main(int argc, char** argv)
{
    const int result = Run(argc, argv);
    // The HID library stays loaded to the end; the tool leaves without its
    // unload hooks once everything is written out.
    std::fflush(stdout);
    _exit(result);
}
