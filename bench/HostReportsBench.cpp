// A flood from the instrument while a host posts jobs of its own to the message thread: how
// long the longest message-thread job took, how long the host's jobs waited for the message
// thread, and how many reports the host was made. The report passes keep to about
// HostParameters::reportPassMs each (tests/engine/ArrangementBurstTest.cpp pins that a pass
// holds no more); these are the times a host sees on this machine.

#include "support/HeadlessProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
/** A host whose wrapper takes a while for each parameter report. */
struct SlowHost final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++reports;
        const double until = juce::Time::getMillisecondCounterHiRes() + 0.3;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
        }
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> reports { 0 };
};
} // namespace

static void BM_HostJobsDuringAnInstrumentFlood (benchmark::State& state)
{
    double longestJobMs = 0.0, longestWaitMs = 0.0, floodMs = 0.0;
    int jobs = 0, reports = 0, sentMessages = 0;
    for (auto _ : state)
    {
        HeadlessProcessor plugin;
        auto& processor = *plugin.processor;
        SlowHost host;
        processor.addListener (&host);
        plugin.pumpMessages (20);

        // Controllers on every channel and program changes at 20,000 bytes a second, 30,000
        // messages (a second and a half).
        constexpr int floodMessages = 30000;
        std::atomic<bool> flooding { true };
        std::atomic<double> floodTook { 0.0 };
        std::thread instrument (
            [&]
            {
                const double start = juce::Time::getMillisecondCounterHiRes();
                for (int n = 0; n < floodMessages; ++n)
                {
                    const double due = start + n * 3 * 1000.0 / 20000.0;
                    while (juce::Time::getMillisecondCounterHiRes() < due)
                        std::this_thread::yield();
                    const int channel = n % 16;
                    if (n % 500 == 499)
                        plugin.instrument.inject (juce::MidiMessage::programChange (channel + 1, (n / 500) % 100));
                    else
                        plugin.instrument.inject (
                            juce::MidiMessage::controllerEvent (channel + 1, 20 + (n / 16) % 70, n % 128));
                }
                floodTook = juce::Time::getMillisecondCounterHiRes() - start;
                flooding = false;
            });

        // The host posts a job of its own now and then, from its own thread, and notes how
        // long it waited for the message thread.
        std::atomic<double> hostWait { 0.0 };
        std::atomic<int> jobsRun { 0 };
        std::atomic<bool> hostDone { false };
        std::thread hostThread (
            [&]
            {
                while (flooding.load())
                {
                    const double posted = juce::Time::getMillisecondCounterHiRes();
                    auto ran = std::make_shared<std::atomic<bool>> (false);
                    juce::MessageManager::callAsync (
                        [&, ran, posted]
                        {
                            hostWait = juce::jmax (hostWait.load(), juce::Time::getMillisecondCounterHiRes() - posted);
                            ++jobsRun;
                            ran->store (true);
                        });
                    while (! ran->load())
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                    std::this_thread::sleep_for (std::chrono::milliseconds (7));
                }
                hostDone = true;
            });

        double longest = 0.0;
        while (flooding.load())
        {
            const double before = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            longest = juce::jmax (longest, juce::Time::getMillisecondCounterHiRes() - before - 1.0);
        }
        instrument.join();
        PumpUntil::messagesUntil ([&] { return hostDone.load(); });
        hostThread.join();
        PumpUntil::messagesUntil ([&] { return processor.engine.pendingHostParameterPairs().empty(); });
        plugin.pumpMessages (50);
        processor.removeListener (&host);

        longestJobMs = longest;
        longestWaitMs = hostWait.load();
        floodMs = floodTook.load();
        jobs = jobsRun.load();
        reports = host.reports.load();
        sentMessages = floodMessages;
    }
    state.counters["longest_job_ms"] = longestJobMs;
    state.counters["longest_host_wait_ms"] = longestWaitMs;
    state.counters["host_jobs"] = jobs;
    state.counters["reports"] = reports;
    state.counters["sent"] = sentMessages;
    state.counters["flood_ms"] = floodMs;
}
BENCHMARK (BM_HostJobsDuringAnInstrumentFlood)->Unit (benchmark::kMillisecond)->Iterations (1);
