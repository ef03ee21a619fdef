/*
 * Times the path from a large picture to the data for the cooler's screen: crop and scale,
 * conversion to words, then the CRC. The source is painted once before the timed loop, so only
 * these three steps count. The program has its own main because a QGuiApplication is set up before
 * the benchmarks run.
 */
#include "Qlc31Packet.h"
#include "Qlc31ScreenImage.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

namespace {

QImage photo()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(200, 40, 10));
    gradient.setColorAt(0.5, QColor(20, 180, 90));
    gradient.setColorAt(1, QColor(30, 60, 220));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 200; ++i) {
        painter.setPen(QColor::fromHsv((i * 37) % 360, 200, 230));
        // The remainders spread the outlines over the picture and vary their size, with the same
        // result on every run.
        painter.drawEllipse(QPoint((i * 211) % 4000, (i * 97) % 3000), 40 + i % 90, 30 + i % 70);
    }
    return image;
}

// What the screen page does with an accepted crop: the framed part scaled to
// 428 x 142, its words and their CRC.
void BM_CropAndConvertPhoto(benchmark::State& state)
{
    const QImage source = photo();
    const QRect frame(300, 900, 3400, 1128); // the crop frame's 428 : 142 share of the photo
    size_t bytes = 0;
    for (auto _ : state) {
        const QImage screen = Qlc31ScreenImage::CropToScreen(source, frame);
        const QByteArray words = Qlc31ScreenImage::ImageToWords(screen);
        benchmark::DoNotOptimize(CalcCrc16Xmodem(words));
        bytes = static_cast<size_t>(words.size());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CropAndConvertPhoto)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is built, which picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
