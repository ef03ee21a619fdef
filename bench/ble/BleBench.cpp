// Agent-link round trip (one message out, the same message back) on the
// loopback, median of every trip; and the 121,552-byte screensaver image sent
// through the real send centre and BLE adapter to the simulated BLE cooler,
// in process and through GattlinkAgent, against the bound of 2,096 frames x
// the link's connection interval (one frame and its acknowledgement per
// connection event).
#include "AgentProcess.h"
#include "BluetoothAdapter.h"
#include "BluetoothAgentClient.h"
#include "CoolerTestSupport.h"
#include "DevsimClient.h"
#include "LocalMessagePeer.h"
#include "Qlc31BleAdapterTransport.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Sends each arrived message straight back under its own name and value, from inside the callback.
// Other event kinds are ignored. The user pointer given to setEventCallback must be this object,
// with peer already set.
struct Echo {
    LocalMessagePeer* peer = nullptr;
    static void Callback(void* user, int kind, const std::string& name, const std::string& value)
    {
        if (kind == LocalMessagePeer::MessageArrived)
            static_cast<Echo*>(user)->peer->send(name, value);
    }
};

// Counts arrived messages under the mutex. A counter rather than a flag lets a caller note the
// value before sending and tell a new reply from an old one.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t count = 0;
    static void Callback(void* user, int kind, const std::string&, const std::string&)
    {
        if (kind != LocalMessagePeer::MessageArrived)
            return;
        auto* self = static_cast<Waiter*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->count;
        self->cv.notify_all();
    }
};

void BM_AgentLinkRoundTrip(benchmark::State& state)
{
    const std::string secret = LocalMessagePeer::NewSecret();
    LocalMessagePeer server;
    Echo echo { &server };
    server.setEventCallback(&Echo::Callback, &echo);
    server.setSecret(secret);
    server.startServer(0);
    // Port 0 leaves the choice of port to the system, and the client needs the real number, so it
    // waits until the server reports one.
    while (server.listeningPort() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LocalMessagePeer client(1000, 10);
    Waiter waiter;
    client.setEventCallback(&Waiter::Callback, &waiter);
    client.setSecret(secret);
    client.startClient("127.0.0.1", server.listeningPort());
    const std::string value(64, '\x5A'); // one cooler frame
    std::vector<double> trips;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The count is taken before the send. A reply that comes back before the wait below begins
        // has then already raised it, and the wait ends at once; taken after the send, that reply
        // could be missed and the wait would hang.
        uint64_t before = 0;
        {
            std::lock_guard<std::mutex> lock(waiter.mutex);
            before = waiter.count;
        }
        if (!client.send("sendData", value)) {
            state.SkipWithError("link not up");
            break;
        }
        std::unique_lock<std::mutex> lock(waiter.mutex);
        waiter.cv.wait(lock, [&] { return waiter.count > before; });
        trips.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    // Both peers are stopped while echo and waiter still exist, because their callbacks work
    // through pointers to these locals.
    client.stop();
    server.stop();
    if (!trips.empty()) {
        std::sort(trips.begin(), trips.end());
        // With all 5,000 trips recorded, the sorted list is read at index 2500 for the median and
        // 4950 for the 99th percentile.
        state.counters["median_us"] = trips[trips.size() / 2];
        state.counters["p99_us"] = trips[trips.size() * 99 / 100];
    }
}
BENCHMARK(BM_AgentLinkRoundTrip)->Iterations(5000);

// Fills the image with a fixed pattern, the same on every run. The shift changes its value every
// 128 bytes, so the pattern does not simply repeat every 256: byte 0 is 0, byte 256 is 2.
QByteArray imagePayload()
{
    QByteArray image(121552, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 131) ^ (i >> 7));
    return image;
}

// Raised by onConnected and polled by the benchmark; atomic, so it holds whichever thread the
// adapter calls back on.
std::atomic<int> g_connected { 0 };
void onConnected(void*)
{
    ++g_connected;
}
void onDisconnected(void*) { }
// QByteArray copies the bytes here, so the process centre does not depend on the adapter's buffer
// after the return.
void onData(void*, const unsigned char* data, int count)
{
    CQlc31DataProcessCenter::AddDataToProcessS(QByteArray(reinterpret_cast<const char*>(data), count));
}

void BM_ImageOverSimulatedBle(benchmark::State& state)
{
    const int intervalMs = static_cast<int>(state.range(0));
    const bool agent = state.range(1) != 0;
    EnsureApp();
    RegisterQlc31MetaTypes();
    // Static, so the first run starts the simulator and the later argument sets reuse it.
    static std::string dir;
    static DevsimProcess* sim = nullptr;
    if (!sim) {
        dir = MakeTempDir("kg-ble-bench");
        setenv("KESTROVANE_DEVSIM", dir.c_str(), 1);
        setenv("KG_AGENT_PORT", std::to_string(FreeLoopbackPort()).c_str(), 1);
        sim = new DevsimProcess();
        if (!sim->Start(dir, { "--cooler-ble" })) {
            state.SkipWithError("simulator did not start");
            return;
        }
        CBluetoothAgentClient::SetAgentProgram(KG_PROGRAM_DIR "/GattlinkAgent");
        Qlc31BleAdapterTransport::Install();
    }
    // The shared simulator keeps its settings, so each run sets them all again: { 7, 0 } must undo
    // the 64only radio left by { 2, 1 }.
    sim->Control("cooler-ble heartbeat 0");
    sim->Control("cooler-ble interval " + std::to_string(intervalMs));
    sim->Control(agent ? "cooler-ble radio 64only" : "cooler-ble radio on");
    // Cleared before the link is started; a count left over from the previous run would end the
    // wait below at once.
    g_connected = 0;
    bluetoothAdapterInit();
    bluetoothAdapterSetDeviceName("KV QLC31 Cooler Pro");
    bluetoothAdapterSetUuid("0000AE30-0000-1000-8000-00805F9B34FB", "0000AE04-0000-1000-8000-00805F9B34FB",
        "0000AE10-0000-1000-8000-00805F9B34FB");
    bluetoothAdapterStartComm(&onConnected, &onDisconnected, &onData, nullptr);
    if (!WaitUntil([] { return g_connected > 0; }, 10000)) {
        state.SkipWithError("BLE link did not come up");
        return;
    }
    CQlc31DataSendCenter::SetConnType(Qlc31ConnBluetooth);
    auto* sender = CQlc31DataSendCenter::GetInstance();
    std::atomic<int> done { 0 };
    std::atomic<int> failed { 0 };
    // A direct connection runs the lambda in the emitting thread, without waiting for this
    // thread's event loop, which is why both counters are atomic.
    auto c1 = QObject::connect(
        sender, &CQlc31DataSendCenter::signalSendLongPacketDone, sender, [&](int) { ++done; }, Qt::DirectConnection);
    auto c2 = QObject::connect(
        sender, &CQlc31DataSendCenter::signalSendLongPacketFailed, sender, [&](int) { ++failed; },
        Qt::DirectConnection);
    const QByteArray image = imagePayload();
    structQlc31ScreensaverImageInfo info;
    info.uDataSize = static_cast<uint32_t>(image.size());
    info.wCrc = CalcCrc16Xmodem(image);
    // Rounds up at 58 image bytes a frame: (121552 + 57) / 58 = 2096, the last frame carrying 42
    // bytes.
    const int frames = (image.size() + 57) / 58;
    double seconds = 0;
    for (auto _ : state) {
        const int before = done + failed;
        CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info);
        // The image information must have left the queue before the clock starts, so that its own
        // sending is not timed with the image.
        WaitUntil([&] { return sender->PendingCount() == 0; });
        QElapsedTimer timer;
        timer.start();
        CQlc31DataSendCenter::sendLongPackage(image);
        // A failed transfer ends the wait as well, and shows up in the failed counter.
        WaitUntil([&] { return done + failed > before; }, 600000);
        seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    // The sender outlives this function, while the lambdas refer to its local counters, so they
    // must be disconnected before the return.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    state.counters["failed"] = failed.load();
    state.counters["frames"] = frames;
    // At 2 ms the bound is 2096 x 2 / 1000 = 4.192 s, and a ratio of 1 means the link was fully
    // used. Interval 0 has no bound and would divide by zero.
    if (intervalMs > 0)
        state.counters["ratio_to_bound"] = seconds / (frames * intervalMs / 1000.0);
    CQlc31DataSendCenter::SetConnType(Qlc31ConnNone);
    bluetoothAdapterStopComm();
    bluetoothAdapterRelease();
}
// Each pair is the connection interval in ms and the agent flag. The reported time is the one
// given to SetIterationTime, so link set-up is left out.
BENCHMARK(BM_ImageOverSimulatedBle)
    ->Args({ 0, 0 })
    ->Args({ 2, 0 })
    ->Args({ 2, 1 })
    ->Args({ 7, 0 })
    ->Args({ 7, 1 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
