// What several instances in one host process cost: the time to create one instance while
// others are alive, the resident memory of each further idle instance and what stays after
// they are gone, the CPU time of idle instances, and the bytes an instance that changed
// nothing writes when it is destroyed.

#include "engine/ToviraAudioProcessor.h"
#include "files/DataFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
/** Resident memory of the process in MB: all of it, or only the private (anonymous) pages, as
    against file pages such as the plug-in's read-only library, which every process shares. */
double residentMegabytes (const char* field = "VmRSS:")
{
    std::ifstream status ("/proc/self/status");
    std::string key;
    double kilobytes = 0.0;
    while (status >> key)
    {
        if (key == field)
        {
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore (std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0.0;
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

/** CPU time of the calling thread. */
double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// The first instance of a process against the second and third created while it is alive.
// Each is measured as wall time and as the CPU time of the creating thread (the work the
// constructor does itself, which a loaded machine does not stretch), as medians of the rounds.
static void BM_InstanceCreateFirstAndLater (benchmark::State& state)
{
    // The process's very first instance also pays for the code's and the library's pages coming
    // in; it leaves the data folder's files behind, as a session does.
    const double coldCpuStart = threadCpuMilliseconds();
    const auto coldStart = std::chrono::steady_clock::now();
    {
        ToviraAudioProcessor processFirst;
        state.counters["process_first_ms"] = millisecondsSince (coldStart);
        state.counters["process_first_cpu_ms"] = threadCpuMilliseconds() - coldCpuStart;
    }
    std::vector<double> wall[3], cpu[3];
    for (auto _ : state)
    {
        std::unique_ptr<ToviraAudioProcessor> instances[3];
        for (int i = 0; i < 3; ++i)
        {
            const double cpuStart = threadCpuMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            instances[i] = std::make_unique<ToviraAudioProcessor>();
            wall[i].push_back (millisecondsSince (start));
            cpu[i].push_back (threadCpuMilliseconds() - cpuStart);
        }
    }
    const char* names[] = { "first", "second", "third" };
    for (int i = 0; i < 3; ++i)
    {
        state.counters[std::string (names[i]) + "_ms"] = median (wall[i]);
        state.counters[std::string (names[i]) + "_cpu_ms"] = median (cpu[i]);
    }
    state.counters["second_over_first"] = median (wall[1]) / median (wall[0]);
    state.counters["second_over_first_cpu"] = median (cpu[1]) / median (cpu[0]);
    state.counters["third_over_first_cpu"] = median (cpu[2]) / median (cpu[0]);
}
BENCHMARK (BM_InstanceCreateFirstAndLater)->Unit (benchmark::kMillisecond)->Iterations (15);

// What a plug-in wrapper asks of every parameter when it builds its parameter list for a new
// instance: name, label, steps, default, value and its text. Another instance stays alive, as
// in a session.
static void BM_WrapperReadsEveryParameter (benchmark::State& state)
{
    ToviraAudioProcessor alive;
    ToviraAudioProcessor processor;
    auto& parameters = processor.getParameters();
    for (auto _ : state)
    {
        int checksum = 0;
        for (auto* p : parameters)
        {
            checksum += p->getName (128).length();
            checksum += p->getLabel().length();
            checksum += p->getNumSteps();
            checksum += p->isDiscrete() ? 1 : 0;
            checksum += p->isAutomatable() ? 1 : 0;
            const float value = p->getValue();
            checksum += (int) (p->getDefaultValue() * 10.0f) + (int) (value * 10.0f);
            checksum += p->getText (value, 128).length();
        }
        benchmark::DoNotOptimize (checksum);
    }
    state.counters["parameters"] = (double) parameters.size();
}
BENCHMARK (BM_WrapperReadsEveryParameter)->Unit (benchmark::kMillisecond);

// The wrapper's lookup of each parameter's group, which searches the parameter tree from its
// start for every parameter: JUCE's cost, not ours, shown beside what it reads of us.
static void BM_WrapperFindsEveryParametersGroup (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    auto& parameters = processor.getParameters();
    const auto& tree = processor.getParameterTree();
    for (auto _ : state)
    {
        int found = 0;
        for (auto* p : parameters)
            found += tree.getGroupsForParameter (p).size();
        benchmark::DoNotOptimize (found);
    }
}
BENCHMARK (BM_WrapperFindsEveryParametersGroup)->Unit (benchmark::kMillisecond);

// Resident memory with 1 and with 8 idle instances, and after all are destroyed: all of it, and
// the private part alone (the library's pages are file pages of the plug-in's binary, shared
// with every other process and given back by the system when it needs them).
static void BM_ResidentMemoryOfIdleInstances (benchmark::State& state)
{
    for (auto _ : state)
    {
        const double before = residentMegabytes(), privateBefore = residentMegabytes ("RssAnon:");
        std::vector<std::unique_ptr<ToviraAudioProcessor>> instances;
        instances.push_back (std::make_unique<ToviraAudioProcessor>());
        const double withOne = residentMegabytes(), privateWithOne = residentMegabytes ("RssAnon:");
        for (int i = 1; i < 8; ++i)
            instances.push_back (std::make_unique<ToviraAudioProcessor>());
        const double withEight = residentMegabytes(), privateWithEight = residentMegabytes ("RssAnon:");
        instances.clear();
        const double after = residentMegabytes(), privateAfter = residentMegabytes ("RssAnon:");
        state.counters["first_MB"] = withOne - before;
        state.counters["per_extra_MB"] = (withEight - withOne) / 7.0;
        state.counters["eight_MB"] = withEight - before;
        state.counters["kept_after_MB"] = after - before;
        state.counters["private_first_MB"] = privateWithOne - privateBefore;
        state.counters["private_per_extra_MB"] = (privateWithEight - privateWithOne) / 7.0;
        state.counters["private_kept_after_MB"] = privateAfter - privateBefore;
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

// CPU time of an instance's own threads while a host plays: blocks of 512 samples at 48 kHz in
// real time for five seconds, each with a few host notes, so that every block hands events to
// the instance's sender. The host's audio thread (this one) is not counted.
static void BM_PlayingInstanceBackgroundCpu (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<ToviraAudioProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        std::this_thread::sleep_for (std::chrono::milliseconds (300)); // start-up settles

        const double cpuStart = processCpuSeconds();
        const double ownStart = threadCpuMilliseconds();
        const auto wallStart = std::chrono::steady_clock::now();
        auto due = wallStart;
        for (int block = 0; block < 5 * 48000 / 512; ++block)
        {
            midi.clear();
            for (int n = 0; n < 4; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n, (juce::uint8) 100), n * 100);
            processor->processBlock (audio, midi);
            due += std::chrono::microseconds (512 * 1000000 / 48000);
            std::this_thread::sleep_until (due);
        }
        const double wall = millisecondsSince (wallStart) / 1000.0;
        const double background = processCpuSeconds() - cpuStart - (threadCpuMilliseconds() - ownStart) / 1000.0;
        state.counters["background_core_pct"] = background / wall * 100.0;
        processor->releaseResources();
    }
}
BENCHMARK (BM_PlayingInstanceBackgroundCpu)->Unit (benchmark::kSecond)->Iterations (1);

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

// Creating one more instance while another keeps the shared library alive.
static void BM_LaterInstanceCreate (benchmark::State& state)
{
    auto keeper = std::make_unique<ToviraAudioProcessor>();
    for (auto _ : state)
    {
        auto later = std::make_unique<ToviraAudioProcessor>();
        state.PauseTiming();
        later.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_LaterInstanceCreate)->Unit (benchmark::kMillisecond);

// A later instance created as a host has it (a listener on the processor, as a wrapper is) and
// the message loop's work right after: what the new instance then reports to the host. The
// message thread's CPU time, creation included.
static void BM_LaterInstanceCreateAndSettle (benchmark::State& state)
{
    struct Wrapper final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++reports; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++displayUpdates; }
        int reports = 0, displayUpdates = 0;
    };
    auto keeper = std::make_unique<ToviraAudioProcessor>();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    Wrapper wrapper;
    std::vector<double> cpu;
    for (auto _ : state)
    {
        const double cpuStart = threadCpuMilliseconds();
        auto later = std::make_unique<ToviraAudioProcessor>();
        later->addListener (&wrapper);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        cpu.push_back (threadCpuMilliseconds() - cpuStart);
        state.PauseTiming();
        later->removeListener (&wrapper);
        later.reset();
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = median (cpu);
    state.counters["reports_per_instance"] = (double) wrapper.reports / (double) state.iterations();
    state.counters["display_updates_per_instance"] = (double) wrapper.displayUpdates / (double) state.iterations();
}
BENCHMARK (BM_LaterInstanceCreateAndSettle)->Unit (benchmark::kMillisecond)->Iterations (15);

#if defined(__GLIBC__)
#include <malloc.h>

namespace
{
/** A host's heap: about megabytes MB in blocks of 4 to 60 KB (below the size the C library maps
    on its own), every page touched, then every other block freed, so that the heap holds
    thousands of free holes between blocks in use. */
struct FragmentedHeap
{
    explicit FragmentedHeap (size_t megabytes)
    {
        const size_t total = megabytes << 20;
        uint32_t seed = 12345;
        size_t held = 0;
        while (held < total)
        {
            seed = seed * 1664525u + 1013904223u;
            const size_t size = 4096 + (seed >> 8) % (56 * 1024);
            auto* block = static_cast<char*> (std::malloc (size));
            std::memset (block, 1, size);
            blocks.push_back (block);
            held += size;
        }
        for (size_t i = 0; i < blocks.size(); i += 2)
        {
            std::free (blocks[i]);
            blocks[i] = nullptr;
        }
    }

    ~FragmentedHeap()
    {
        for (auto* block : blocks)
            std::free (block);
    }

    /** The host takes the freed half back and writes to it, as a running host reuses its
        memory; milliseconds. */
    double reuseFreedHalf()
    {
        const auto start = std::chrono::steady_clock::now();
        uint32_t seed = 12345;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            if (blocks[i] == nullptr)
            {
                const size_t size = 4096 + (seed >> 8) % (56 * 1024);
                blocks[i] = static_cast<char*> (std::malloc (size));
                std::memset (blocks[i], 2, size);
            }
        }
        return millisecondsSince (start);
    }

    std::vector<char*> blocks;
};
} // namespace

// Closing an instance inside a host whose heap is large and fragmented (argument: the host's
// heap in MB). The last instance of the process asks the C library to hand free memory back;
// an instance closed while another lives does not. Reported: the destroy's wall and CPU time on
// the closing thread, the resident memory it handed back, and what the host then pays to reuse
// its freed memory (page faults for what was handed back). Beside the close that does not hand
// memory back, what a hand-back of the whole heap and a census of its free blocks cost on
// their own.
static void BM_CloseInAFragmentedHostHeap (benchmark::State& state)
{
    const auto heapMegabytes = (size_t) state.range (0);
    const bool last = state.range (1) != 0;
    std::vector<double> destroyMs, destroyCpuMs, handedBackMb, reuseMs, trimMs, censusMs;
    for (auto _ : state)
    {
        auto keeper = last ? nullptr : std::make_unique<ToviraAudioProcessor>();
        {
            auto processor = std::make_unique<ToviraAudioProcessor>();
            FragmentedHeap heap (heapMegabytes);
            const double residentBefore = residentMegabytes();

            const double cpuStart = threadCpuMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            processor.reset();
            destroyMs.push_back (millisecondsSince (start));
            destroyCpuMs.push_back (threadCpuMilliseconds() - cpuStart);
            handedBackMb.push_back (residentBefore - residentMegabytes());
            reuseMs.push_back (heap.reuseFreedHalf());
        }
        if (! last)
        {
            FragmentedHeap heap (heapMegabytes);
            const auto census = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (mallinfo2().ordblks);
            censusMs.push_back (millisecondsSince (census));
            const auto trim = std::chrono::steady_clock::now();
            malloc_trim (0);
            trimMs.push_back (millisecondsSince (trim));
        }
        keeper.reset();
    }
    state.counters["destroy_ms"] = median (destroyMs);
    state.counters["destroy_cpu_ms"] = median (destroyCpuMs);
    state.counters["handed_back_mb"] = median (handedBackMb);
    state.counters["host_reuse_ms"] = median (reuseMs);
    if (! last)
    {
        state.counters["whole_heap_trim_ms"] = median (trimMs);
        state.counters["heap_census_ms"] = median (censusMs);
    }
}
BENCHMARK (BM_CloseInAFragmentedHostHeap)
    ->Args ({ 1024, 1 })
    ->Args ({ 1024, 0 })
    ->Args ({ 64, 1 })
    ->ArgNames ({ "heap_mb", "last" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);
#endif
