#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>
#include <span>
#include <utility>

namespace bench {

/// A benchmark of one text size.
using Measure = void (*)(benchmark::State&, std::size_t textSize);
using NamedMeasure = std::pair<const char*, Measure>;

/// Registers every measure for every size as "name/size", timed by the wall clock in
/// milliseconds, the sizes in the order given so that a size's measures run together. Texts
/// above 1 MiB run the given number of iterations; smaller ones run for a second.
void registerMeasures(std::span<const NamedMeasure> measures, std::span<const std::size_t> sizes,
    int largeIterations, int smallIterations = 0);

/// Runs the registered benchmarks with the command line's options; returns the exit status.
int runBenchmarks(int argc, char** argv);

}
