// Cost of one trace line (logging off and on) and the program's start-up time
// from process start to the event loop.
#include "DllQuillbookQT.h"
#include "TraceLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

namespace {

const QString kProgramDir = QStringLiteral(KG_BENCH_PROGRAM_DIR);

void BM_TraceLineLoggingOff(benchmark::State& state)
{
    CDllQuillbookQT::Instance().Reset();
    for (auto _ : state) {
        CTraceScope scope("Bench::Scope");
        WriteTraceLog("%s %d value(%d)", "Bench::Line", __LINE__, 42);
    }
}
BENCHMARK(BM_TraceLineLoggingOff);

void BM_TraceLineLoggingOn(benchmark::State& state)
{
    QTemporaryDir dir;
    QString error;
    if (!CDllQuillbookQT::Instance().InitData(error, kProgramDir)) {
        state.SkipWithError("libQuillbook.so not found");
        return;
    }
    SetTraceLogFilePath((dir.path() + "/Log/Bench.log").toLocal8Bit());
    for (auto _ : state) {
        WriteTraceLog("%s %d value(%d)", "Bench::Line", __LINE__, 42);
    }
    CDllQuillbookQT::Instance().Reset();
}
BENCHMARK(BM_TraceLineLoggingOn);

QString readLogs(const QString& folder)
{
    QString text;
    for (const QFileInfo& fi : QDir(folder).entryInfoList({ "*.data" }, QDir::Files)) {
        QFile f(fi.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(f.readAll());
        }
    }
    return text;
}

void BM_StartUpToEventLoop(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir root;
        for (const char* sub : { "home", "run", "tmp", "pd", "prog" }) {
            QDir().mkpath(root.path() + "/" + sub);
        }
        const QString prog = root.path() + "/prog/";
        ::link(QFile::encodeName(kProgramDir + "/KestrovaneGearhold").constData(),
               QFile::encodeName(prog + "KestrovaneGearhold").constData());
        QFile::link(kProgramDir + "/libQuillbook.so", prog + "libQuillbook.so");
        QFile::link(kProgramDir + "/libCrashRpt.so", prog + "libCrashRpt.so");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root.path() + "/home");
        env.insert("XDG_RUNTIME_DIR", root.path() + "/run");
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("PROGRAMDATA", root.path() + "/pd");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const QString logDir = root.path() + "/tmp/Log.KestrovaneGearhold." + QString::number(geteuid());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer timer;
        timer.start();
        p.start(prog + "KestrovaneGearhold", QStringList());
        QDeadlineTimer deadline(60000);
        while (!readLogs(logDir).contains("main: entering the event loop") && !deadline.hasExpired()) {
            QThread::usleep(500);
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        p.waitForFinished(60000);
    }
}
BENCHMARK(BM_StartUpToEventLoop)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
