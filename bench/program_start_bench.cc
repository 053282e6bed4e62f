// What one program start costs the agent itself: the CPU of the agent's process (all threads, the
// program excluded) to start `true` through the real runner, with a second thread waiting as the
// agent's main thread does. An applied pass starts nine programs.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <thread>

#include "linux/system/real_system.h"

namespace dorvane {
namespace {

void BM_StartProgram(benchmark::State& state) {
  RealSystem real;
  // A second thread in the process, as in the agent: a start must not cost more for it.
  real.BlockTerminationSignals();
  std::thread waiter([&real] { real.WaitForTerminationSignal(); });
  for (auto _ : state) {
    ProgramResult result = real.RunProgram({"true", {}, std::nullopt, false});
    if (!result.started || result.exitStatus != 0) state.SkipWithError("true did not run");
  }
  ::pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
}
BENCHMARK(BM_StartProgram)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dorvane
