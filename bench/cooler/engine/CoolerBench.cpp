// Packet build and parse throughput of the cooler codec, and the 121,552-byte
// screensaver image sent through the real send centre, USB worker and process
// centre to the simulated cooler, against the stop-and-wait bound of
// 2,096 frames x 2 interrupt intervals; the last run keeps the GUI thread (the
// thread that runs the event loop) busy 50 ms out of every 100 ms.
#include "CoolerSim.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31Packet.h"
#include "Qlc31PacketStream.h"
#include "USBNetworkCenter.h"

#include <benchmark/benchmark.h>

#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Returns the same bytes on every call, so the build, parse and transfer runs all work on one
// image. The product stays below 16 million and cannot overflow an int.
QByteArray imagePayload()
{
    QByteArray image(121552, '\0');
    for (int i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i * 131) ^ (i >> 7));
    }
    return image;
}

void BM_BuildRequests(benchmark::State& state)
{
    structQlc31CoolingConfig curve;
    curve.bySpeedForm = 1;
    const std::vector<structSystemInfoItem> items
        = { { 0, 45 }, { 1, 50 }, { 2, 12 }, { 3, 7 }, { 5, 60 }, { 6, 33 }, { 7, 754 } };
    structQlc31RgbLightingEffects fx;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Qlc31::BuildGetFirmwareVersion());
        benchmark::DoNotOptimize(Qlc31::BuildSetCoolingConfig(curve));
        benchmark::DoNotOptimize(Qlc31::BuildIssueSystemInfo(items));
        benchmark::DoNotOptimize(Qlc31::BuildSetRgbLightingEffects(fx));
    }
    // Each pass builds four packets, so the rate is per packet, averaged over the four kinds, and
    // not per pass.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_BuildRequests);

void BM_BuildImageFrames(benchmark::State& state)
{
    const QByteArray image = imagePayload();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Qlc31::BuildLongFrames(0xC6, image));
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(BM_BuildImageFrames);

void BM_ParseUsbPieces(benchmark::State& state)
{
    // The readback as the USB worker hands it out: one frame per 65-byte piece,
    // with a reply and a heartbeat in between.
    std::vector<QByteArray> pieces;
    for (const QByteArray& f : Qlc31::BuildLongFrames(0xC8, imagePayload())) {
        // Zeros fill each frame up to 65 bytes, so the parser has to get past the padding as well
        // as the frame.
        pieces.push_back(f + QByteArray(65 - f.size(), '\0'));
    }
    // One short packet follows the last image frame, padded in the same way.
    const QByteArray beat = Qlc31::BuildShort(0x06, QByteArray::fromHex("DC0501"));
    pieces.push_back(beat + QByteArray(65 - beat.size(), '\0'));
    // The padding is counted too: 2,096 image frames and the short packet make 2,097 x 65 =
    // 136,305 bytes a pass, more than the image itself.
    qint64 bytes = 0;
    for (const auto& p : pieces) {
        bytes += p.size();
    }
    std::vector<CQlc31PacketStream::Event> events;
    for (auto _ : state) {
        // A new stream for each pass, so that no parser state is carried from one pass into the
        // next.
        CQlc31PacketStream stream;
        for (const auto& p : pieces) {
            // Emptied before every piece, which keeps the vector from growing over the pass and
            // lets its memory be reused.
            events.clear();
            stream.Feed(p, 0, events);
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ParseUsbPieces);

void BM_ImageThroughSimulator(benchmark::State& state)
{
    const int intervalMs = static_cast<int>(state.range(0));
    const bool busyGui = state.range(1) != 0;
    EnsureApp();
    RegisterQlc31MetaTypes();
    CoolerSim sim;
    // The tests run from left to right, so the control commands are sent only once the simulator
    // has started, and any answer other than "ok" skips the run.
    if (!sim.Start() || sim.Control("heartbeat 0") != "ok"
        || sim.Control("interval " + std::to_string(intervalMs)) != "ok") {
        state.SkipWithError("simulator did not start");
        return;
    }
    CUSBNetworkCenter::InitUSB();
    if (!CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001)) {
        state.SkipWithError("cooler did not open");
        return;
    }
    CQlc31DataSendCenter::SetConnType(Qlc31ConnUsb);
    auto* sender = CQlc31DataSendCenter::GetInstance();
    std::atomic<int> done { 0 };
    std::atomic<int> failed { 0 };
    // The lambdas run directly in the thread that emits the signal. The end of a transfer is
    // therefore counted even while the GUI thread sleeps in the busy run.
    auto c1 = QObject::connect(
        sender, &CQlc31DataSendCenter::signalSendLongPacketDone, sender, [&](int) { ++done; }, Qt::DirectConnection);
    auto c2 = QObject::connect(
        sender, &CQlc31DataSendCenter::signalSendLongPacketFailed, sender, [&](int) { ++failed; },
        Qt::DirectConnection);
    const QByteArray image = imagePayload();
    structQlc31ScreensaverImageInfo info;
    info.uDataSize = static_cast<uint32_t>(image.size());
    info.wCrc = CalcCrc16Xmodem(image);
    QTimer busy;
    busy.setTimerType(Qt::PreciseTimer);
    busy.setInterval(100);
    // The sleep runs in this thread, where the timer lives, and blocks its event loop for 50 ms at
    // each 100 ms tick. A precise timer is used because a coarse one may drift by several ms.
    QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(50); });
    if (busyGui) {
        busy.start();
    }
    double seconds = 0;
    for (auto _ : state) {
        // Done and failed are added up, so the wait below ends on either outcome; the totals run
        // on over both iterations.
        const int before = done + failed;
        CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info);
        // Waits until the information request has left the queue, so the clock covers the image
        // alone.
        WaitUntil([&] { return sender->PendingCount() == 0; });
        QElapsedTimer timer;
        timer.start();
        CQlc31DataSendCenter::sendLongPackage(image);
        WaitUntil([&] { return done + failed > before; }, 600000);
        // Overwritten by each iteration: the counters below describe the last transfer, while the
        // reported time averages both.
        seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    busy.stop();
    // The lambdas hold references to counters on this stack, and the sender lives on for the next
    // argument set.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    state.counters["failed"] = failed.load();
    state.counters["frames_per_s"] = 2096 / seconds;
    if (intervalMs > 0) {
        // At 1 ms the bound is 2096 x 2 x 1 / 1000 = 4.192 s; a transfer of 8.384 s would give 2.
        // Interval 0 has no bound to divide by.
        state.counters["ratio_to_bound"] = seconds / (2096.0 * 2 * intervalMs / 1000.0);
    }
    CUSBNetworkCenter::DisconnectDeviceS();
}
// Each pair is the interrupt interval in ms and the busy flag, so the last two runs differ only in
// the load on the GUI thread.
BENCHMARK(BM_ImageThroughSimulator)
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
