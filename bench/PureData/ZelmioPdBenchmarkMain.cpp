// The setup routine of a Pd benchmark external: pd calls it when the patch
// creates the external's object; it starts the binding, runs the benchmarks
// linked into the external (BENCHMARK_* environment variables pass options)
// and ends pd.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "ZelmioInit.h"

extern "C" __attribute__((visibility("default"))) void ZELMIO_PD_BENCH_SETUP() {
    zelmio_init();
    int argc = 1;
    char name[] = "pd";
    char* argv[] = {name, nullptr};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::exit(0);
}
