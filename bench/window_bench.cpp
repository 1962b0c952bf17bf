// torv's window under load, on the platform of QT_QPA_PLATFORM (offscreen
// when unset):
// 1. 10,000 log lines appended one by one through the window interface, then
//    painted: the total time (the goal is at most 50 ms); and for comparison
//    the same with each line shown before the next.
// 2. A program + verify of 64 KiB through the simulator with byte timing,
//    driven from the window: a 10 ms timer on the window thread measures how
//    late it fires; the 50th and 99th percentiles and the maximum of its
//    lateness (the goal is a 99th percentile under 50 ms).
#include "app/ui/log_view.h"
#include "app/ui/main_window.h"
#include "frontend/device_command.h"
#include "tests/support/load_files.h"
#include "tests/support/sim_rig.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace torv;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kImageBytes = 0x10000;
constexpr uint32_t kBlockSize = 0x400;

class BenchWindow : public ui::MainWindow {
public:
    BenchWindow() : MainWindow("1.0.0") {}
    int boxes = 0;

protected:
    int runModal(QDialog& dialog) override
    {
        ++boxes;
        dialog.hide();
        return 0;
    }
};

// `eachShown`: every line shown before the next is appended (as when each
// arrives in its own turn of the event loop), else all in one turn.
double appendLines(bool eachShown)
{
    BenchWindow window;
    window.show();
    QApplication::processEvents();
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; ++i) {
        lines.push_back("Flash Programming <" + std::to_string(i % 100) + "%>...");
    }
    const auto start = Clock::now();
    window.appendLog({lines[0], lines[0], true});
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string addition = "\r\n" + lines[i];
        window.appendLog({lines[i], addition, false});
        if (eachShown) {
            window.logView()->flush();
        }
    }
    QApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (window.logView()->document()->blockCount() != 10000) {
        std::fprintf(stderr, "bench_window: the log has %d lines\n",
                     window.logView()->document()->blockCount());
        std::exit(1);
    }
    return ms;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(share * static_cast<double>(values.size() - 1));
    return values.at(at);
}

void latencyDuringProgram()
{
    test::PrmSpec spec;
    spec.blockSize = kBlockSize;
    spec.blockCount = static_cast<int>(kImageBytes / kBlockSize);
    spec.defaultEndBlock = spec.blockCount - 1;
    spec.areaEnds = {kImageBytes - 1};
    spec.entries[0].endAddress = kImageBytes - 1;
    test::SimRig rig(spec, [](sim::Options& options) { options.byteTiming = true; });
    if (!rig.started()) {
        std::fprintf(stderr, "bench_window: the simulator did not start\n");
        std::exit(1);
    }
    test::TempDir dir;
    const std::string load = dir.write("image.hex", test::intelHex(0, test::patternBytes(kImageBytes, 0x5A)));
    dir.write("TORV.INI", "[Parameter File]\nName=" + rig.prmPath() + "\n[Load File]\nName=" + load +
                              "\n[COMM Device]\nPort=0\n[Supply Oscillator]\nFreq=10\nMultipy=1\n"
                              "[Operation Mode]\nSupValue=0\n[Command Options]\nVeri=1\n");
    BenchWindow window;
    window.show();
    window.start({dir.file("TORV.INI"), dir.path().string() + "/", {}, {}});
    QElapsedTimer waited;
    waited.start();
    while (!window.controller()->loadFileRead() && waited.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    FlashContext* context = window.controller()->flashContext();
    const uint32_t before = frontend::idleCount(context);

    std::vector<double> lateness;
    constexpr auto kTick = std::chrono::milliseconds(10);
    auto due = Clock::now() + kTick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        lateness.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - due).count()));
        due = now + kTick;
    });
    timer.start(kTick);
    const auto start = Clock::now();
    window.action(ui::Command::Program)->trigger();
    while (frontend::idleCount(context) - before < 2 && Clock::now() - start < std::chrono::minutes(5)) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    timer.stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<uint8_t> flash = rig.sim().flash();
    const auto bytes = test::patternBytes(kImageBytes, 0x5A);
    const bool programmed =
        flash.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), flash.begin());
    std::printf("program + verify of 64 KiB with byte timing: %.2f s, %zu log lines, flash %s\n", seconds,
                static_cast<size_t>(window.logView()->document()->blockCount()),
                programmed ? "equal to the load file" : "DIFFERENT");
    std::printf(
        "window thread event latency (10 ms timer, %zu ticks): p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        lateness.size(), percentile(lateness, 0.5), percentile(lateness, 0.99),
        *std::max_element(lateness.begin(), lateness.end()));
    window.close();
    if (!programmed || window.boxes != 0 || lateness.empty()) {
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    for (int round = 1; round <= 3; ++round) {
        std::printf(
            "10,000 log lines appended one by one, shown at the end of the turn (round %d): %.2f ms\n", round,
            appendLines(false));
    }
    std::printf("10,000 log lines appended one by one, each shown before the next: %.2f ms\n",
                appendLines(true));
    latencyDuringProgram();
    return 0;
}
