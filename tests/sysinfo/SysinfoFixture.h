// Fixture trees of /proc and /sys for the system-information tests, and the
// environment switches that point the libraries at them.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets an environment variable for the life of the guard, restoring the old value.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvGuard()
    {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class FixtureTree {
public:
    FixtureTree() { m_dir.setAutoRemove(true); }
    bool IsValid() const { return m_dir.isValid(); }
    std::string Root() const { return m_dir.path().toStdString(); }
    std::string Path(const std::string& relative) const { return Root() + "/" + relative; }

    // Writes text to relative path, creating the folders on the way.
    void Write(const std::string& relative, const std::string& text) const
    {
        const QString path = QString::fromStdString(Path(relative));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(text.data(), static_cast<qint64>(text.size()));
        }
    }
    void MakeDir(const std::string& relative) const { QDir().mkpath(QString::fromStdString(Path(relative))); }
    void Remove(const std::string& relative) const
    {
        const QString path = QString::fromStdString(Path(relative));
        if (QFileInfo(path).isDir()) {
            QDir(path).removeRecursively();
        } else {
            QFile::remove(path);
        }
    }

    // CPU layouts
    void AmdCpu() const
    {
        Write("sys/class/hwmon/hwmon0/name", "k10temp\n");
        Write("sys/class/hwmon/hwmon0/temp1_input", "55250\n");
        Write("sys/class/hwmon/hwmon0/temp1_label", "Tctl\n");
        Write("sys/class/hwmon/hwmon0/temp3_input", "47000\n");
        Write("sys/class/hwmon/hwmon0/temp3_label", "Tccd1\n");
        Write("sys/class/hwmon/hwmon0/temp4_input", "49500\n");
        Write("sys/class/hwmon/hwmon0/temp4_label", "Tccd2\n");
        // Not a CPU sensor: must not be taken for one.
        Write("sys/class/hwmon/hwmon1/name", "nvme\n");
        Write("sys/class/hwmon/hwmon1/temp1_input", "99000\n");
    }
    void IntelCpu(const std::string& packageMillidegrees = "64000") const
    {
        Write("sys/class/hwmon/hwmon3/name", "coretemp\n");
        Write("sys/class/hwmon/hwmon3/temp1_input", packageMillidegrees + "\n");
        Write("sys/class/hwmon/hwmon3/temp1_label", "Package id 0\n");
        Write("sys/class/hwmon/hwmon3/temp2_input", "60000\n");
        Write("sys/class/hwmon/hwmon3/temp2_label", "Core 0\n");
        Write("sys/class/hwmon/hwmon3/temp3_input", "66000\n");
        Write("sys/class/hwmon/hwmon3/temp3_label", "Core 1\n");
        Write("sys/class/drm/card0/device/uevent", "DRIVER=i915\nPCI_ID=8086:9A49\n");
        MakeDir("sys/class/drm/card0-eDP-1");
    }
    void AmdGpu(const std::string& card = "card1", const std::string& busy = "37") const
    {
        const std::string dev = "sys/class/drm/" + card + "/device/";
        Write(dev + "uevent", "DRIVER=amdgpu\nPCI_CLASS=30000\n");
        Write(dev + "gpu_busy_percent", busy + "\n");
        Write(dev + "hwmon/hwmon5/name", "amdgpu\n");
        Write(dev + "hwmon/hwmon5/temp1_input", "61000\n");
        Write(dev + "hwmon/hwmon5/temp1_label", "edge\n");
        Write(dev + "hwmon/hwmon5/temp2_input", "68000\n");
        Write(dev + "hwmon/hwmon5/temp2_label", "junction\n");
        Write(dev + "hwmon/hwmon5/temp3_input", "70000\n");
        Write(dev + "hwmon/hwmon5/temp3_label", "mem\n");
        MakeDir("sys/class/drm/" + card + "-DP-1");
        MakeDir("sys/class/drm/renderD128");
    }
    void NoSensors() const
    {
        MakeDir("sys/class/hwmon");
        MakeDir("sys/class/drm");
    }

    // /proc and the rest of /sys for the host metrics
    void ProcStat(const std::string& cpuLine) const
    {
        Write("proc/stat", cpuLine + "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\nctxt 99\n");
    }
    void Meminfo(const std::string& text) const { Write("proc/meminfo", text); }
    // An interface's byte counter ("rx_bytes" or "tx_bytes") in proc/net/dev,
    // laid out as the kernel writes it: two headings, then one line per
    // interface with eight receive figures and eight send figures.
    void NetCounter(const std::string& iface, const std::string& file, uint64_t value)
    {
        auto& counters = m_net[iface];
        (file == "tx_bytes" ? counters.second : counters.first) = value;
        WriteNetDev();
    }
    void RemoveNetInterface(const std::string& iface)
    {
        m_net.erase(iface);
        WriteNetDev();
    }
    // As sysfs lays them out: block/<disk> with its partitions inside, and
    // class/block/<name> linking to each.
    void BlockDevice(const std::string& disk, bool removable, std::initializer_list<std::string> partitions) const
    {
        Write("sys/block/" + disk + "/removable", removable ? "1\n" : "0\n");
        MakeDir("sys/class/block");
        QFile::link(QStringLiteral("../../block/%1").arg(QString::fromStdString(disk)),
            QString::fromStdString(Path("sys/class/block/" + disk)));
        for (const auto& p : partitions) {
            Write("sys/block/" + disk + "/" + p + "/partition", "1\n");
            QFile::link(
                QStringLiteral("../../block/%1/%2").arg(QString::fromStdString(disk), QString::fromStdString(p)),
                QString::fromStdString(Path("sys/class/block/" + p)));
        }
    }

    // sysfs's link from the device number of the file system holding folder
    // (an existing path) to a block device: dev/block/<major>:<minor>.
    bool DeviceNumberLink(const std::string& folder, const std::string& blockPath) const
    {
        struct stat st { };
        if (stat(folder.c_str(), &st) != 0) {
            return false;
        }
        MakeDir("sys/dev/block");
        const std::string number = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
        return QFile::link(
            QString::fromStdString("../../" + blockPath), QString::fromStdString(Path("sys/dev/block/" + number)));
    }

private:
    void WriteNetDev() const
    {
        std::string text = "Inter-|   Receive                                                |  Transmit\n"
                           " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
                           "drop fifo colls carrier compressed\n";
        for (const auto& [iface, counters] : m_net) {
            text += std::string(iface.size() < 6 ? 6 - iface.size() : 0, ' ') + iface + ": "
                + std::to_string(counters.first) + "      12    0    0    0     0          0         0 "
                + std::to_string(counters.second) + "      34    0    0    0     0       0          0\n";
        }
        Write("proc/net/dev", text);
    }

    QTemporaryDir m_dir;
    std::map<std::string, std::pair<uint64_t, uint64_t>> m_net; // receive, send
};
