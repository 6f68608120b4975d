/*
 * Turns a table of named functions and a list of sizes into Google Benchmark registrations, then
 * runs them. Registration must come before runBenchmarks, which runs only what is registered by
 * then.
 */
#include "Measures.h"

#include <string>

namespace bench {

void registerMeasures(std::span<const NamedMeasure> measures, std::span<const std::size_t> sizes,
    int largeIterations, int smallIterations)
{
    for (const std::size_t size : sizes) {
        for (const auto& [name, measure] : measures) {
            const std::string fullName = std::string(name) + "/" + std::to_string(size);
            auto* registered = benchmark::RegisterBenchmark(fullName.c_str(), measure, size);
            registered->Unit(benchmark::kMillisecond)->UseRealTime();
            // Exactly 1 MiB still counts as small: with counts 1 and 3, it runs three times and 4
            // MiB once.
            if (size > 1024 * 1024)
                registered->Iterations(largeIterations);
            else if (smallIterations > 0)
                registered->Iterations(smallIterations);
            else
                registered->MinTime(1.0);
        }
    }
}

int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the options it knows, so anything left is a mistake.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}
