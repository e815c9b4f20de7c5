// What several instances in one host process cost: the time to create one instance while
// others are alive, the resident memory of each further idle instance and what stays after
// they are gone, the CPU time of idle instances, and the bytes an instance that changed
// nothing writes when it is destroyed.

#include "engine/DataFolder.h"
#include "engine/ToviraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace
{
double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm ("/proc/self/statm");
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Bytes this process has handed to write() so far. */
double bytesWritten()
{
    std::ifstream io ("/proc/self/io");
    std::string key;
    double value = 0.0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0.0;
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// The first instance of a process against the second and third created while it is alive.
static void BM_InstanceCreateFirstAndLater (benchmark::State& state)
{
    {
        ToviraAudioProcessor warmUp; // leaves the data folder's files behind, as a session does
    }
    double first = 0.0, second = 0.0, third = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        auto a = std::make_unique<ToviraAudioProcessor>();
        first += millisecondsSince (start);
        start = std::chrono::steady_clock::now();
        auto b = std::make_unique<ToviraAudioProcessor>();
        second += millisecondsSince (start);
        start = std::chrono::steady_clock::now();
        auto c = std::make_unique<ToviraAudioProcessor>();
        third += millisecondsSince (start);
    }
    const auto n = (double) state.iterations();
    state.counters["first_ms"] = first / n;
    state.counters["second_ms"] = second / n;
    state.counters["third_ms"] = third / n;
    state.counters["second_over_first"] = second / first;
}
BENCHMARK (BM_InstanceCreateFirstAndLater)->Unit (benchmark::kMillisecond)->Iterations (5);

// Resident memory with 1 and with 8 idle instances, and after all are destroyed.
static void BM_ResidentMemoryOfIdleInstances (benchmark::State& state)
{
    for (auto _ : state)
    {
        const double before = residentMegabytes();
        std::vector<std::unique_ptr<ToviraAudioProcessor>> instances;
        instances.push_back (std::make_unique<ToviraAudioProcessor>());
        const double withOne = residentMegabytes();
        for (int i = 1; i < 8; ++i)
            instances.push_back (std::make_unique<ToviraAudioProcessor>());
        const double withEight = residentMegabytes();
        instances.clear();
        const double after = residentMegabytes();
        state.counters["first_MB"] = withOne - before;
        state.counters["per_extra_MB"] = (withEight - withOne) / 7.0;
        state.counters["eight_MB"] = withEight - before;
        state.counters["kept_after_MB"] = after - before;
    }
}
BENCHMARK (BM_ResidentMemoryOfIdleInstances)->Unit (benchmark::kMillisecond)->Iterations (1);

// CPU time of instances held idle for ten seconds (no audio, no MIDI, no editor).
static void BM_IdleInstancesCpu (benchmark::State& state)
{
    const int count = (int) state.range (0);
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<ToviraAudioProcessor>> instances;
        for (int i = 0; i < count; ++i)
            instances.push_back (std::make_unique<ToviraAudioProcessor>());
        std::this_thread::sleep_for (std::chrono::milliseconds (300)); // start-up settles
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for (std::chrono::seconds (10));
        const double cpu = processCpuSeconds() - cpuStart;
        const double wall = millisecondsSince (wallStart) / 1000.0;
        state.counters["core_pct_total"] = cpu / wall * 100.0;
        state.counters["core_pct_per_instance"] = cpu / wall * 100.0 / count;
    }
}
BENCHMARK (BM_IdleInstancesCpu)->Arg (1)->Arg (4)->Unit (benchmark::kSecond)->Iterations (1);

// Destroying an instance that changed nothing since it was created from existing files.
static void BM_DestroyUnchangedInstance (benchmark::State& state)
{
    {
        ToviraAudioProcessor warmUp;
    }
    double written = 0.0, destroyMs = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<ToviraAudioProcessor>();
        const double bytesBefore = bytesWritten();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        processor.reset();
        destroyMs += millisecondsSince (start);
        state.PauseTiming();
        written += bytesWritten() - bytesBefore;
        state.ResumeTiming();
    }
    state.counters["bytes_written"] = written / (double) state.iterations();
    state.counters["destroy_ms"] = destroyMs / (double) state.iterations();
}
BENCHMARK (BM_DestroyUnchangedInstance)->Unit (benchmark::kMillisecond)->Iterations (20);
