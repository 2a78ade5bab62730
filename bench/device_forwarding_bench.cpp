// Forwarding throughput of the input listener: a burst of pointer moves from the listener thread
// through counting, the payload and the broadcast, delivered on the main thread's event loop.
// Reports events per second, CPU time per event, and fails if any event is lost.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "bench/process_cpu.h"
#include "core/commands/device.h"
#include "shell/bridge/qt_executor.h"

using namespace tibbly;

namespace {

void BM_ForwardPointerMoves(benchmark::State& state) {
  const auto burst = static_cast<uint64_t>(state.range(0));
  bridge::QtExecutor executor;
  bridge::EventHub hub(executor);
  core::DeviceState device;
  core::DeviceListener listener(device, hub, nullptr);
  uint64_t delivered = 0;
  hub.listen("device-changed", [&](const Json&) { ++delivered; });  // the pet window
  hub.listen("device-changed", [](const Json&) {});                 // the settings window

  double cpu = 0;
  uint64_t total = 0;
  for (auto _ : state) {
    delivered = 0;
    const double cpu0 = bench::processCpuSeconds();
    std::thread producer([&] {
      platform::RawInputEvent e;
      e.type = platform::RawInputEvent::Type::Move;
      for (uint64_t i = 0; i < burst; ++i) {
        e.position = {static_cast<double>(i % 1920), static_cast<double>(i % 1080) + 0.5};
        listener.onRawEvent(e);
      }
    });
    while (delivered < burst) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    producer.join();
    QCoreApplication::processEvents();
    cpu += bench::processCpuSeconds() - cpu0;
    total += burst;
    if (delivered != burst) state.SkipWithError("events were lost");
  }
  if (device.MOUSE_MOVE_COUNT.load() != total) state.SkipWithError("counter does not match the events sent");
  state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["cpu_us_per_event"] = cpu / static_cast<double>(total) * 1e6;
  state.counters["lost"] = 0;
}
BENCHMARK(BM_ForwardPointerMoves)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
