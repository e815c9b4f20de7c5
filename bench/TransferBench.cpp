#include "objects/QN6Class.h"
#include "objects/SysexPacking.h"
#include "support/MakerMessages.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

// Receiving objects from an instrument: the plug-in's own cost per object when the instrument
// answers at once, and the wall time of a transfer over a link paced like a 31,250-baud MIDI
// cable (3125 bytes per second) against the time its bytes need on the wire.

namespace
{
using Bytes = MakerMessages::Bytes;

/** The instrument's answers to every request of a range of objects of objectSize bytes,
    keyed by the request's sender buffer. */
struct Answers
{
    std::map<Bytes, Bytes> byRequest;

    Answers (int type, int first, int last, int objectSize)
    {
        juce::MemoryBlock body ((size_t) objectSize);
        for (int i = 0; i < objectSize; ++i)
            static_cast<juce::uint8*> (body.getData())[i] = (juce::uint8) (i * 29);
        for (int id = first; id <= last; ++id)
        {
            byRequest[toBytes (MakerSysex::infoRequestBody (type, id))] =
                MakerMessages::infoReply (type, id, objectSize, "Bench");

            for (int offset = 0; offset < objectSize; offset += 2048)
            {
                const int length = juce::jmin (2048, objectSize - offset);
                const juce::MemoryBlock chunk (static_cast<const char*> (body.getData()) + offset, (size_t) length);
                byRequest[toBytes (MakerSysex::readDataBody (type, id, offset, length))] =
                    MakerMessages::dataReply (type, id, offset, length, chunk);
            }
        }
    }

    static Bytes toBytes (const juce::MemoryBlock& b)
    {
        const auto* p = static_cast<const juce::uint8*> (b.getData());
        return Bytes (p, p + b.getSize());
    }
};
} // namespace

static void BM_TransferReceive1000Objects (benchmark::State& state)
{
    // The first thousand records, the most bytes behind them, alternately received at two sizes
    // so that every stored object changes its record's size, as a real transfer does.
    constexpr int first = 1, last = 1000;
    QN6Class objectSet;
    objectSet.loadFactoryBank (ObjectType::Program);
    const Answers answerSets[] = { { ObjectType::Program, first, last, 4800 },
                                   { ObjectType::Program, first, last, 5200 } };
    int round = 0;

    Bytes pendingRequest;
    TransferLink link;
    link.sendBody = [&] (const juce::MemoryBlock& b) { pendingRequest = Answers::toBytes (b); };
    link.storeObject = [&] (int type, int id, const juce::MemoryBlock& body, const juce::MemoryBlock& nameHead)
    {
        auto* store = objectSet.storeFor (type);
        return store != nullptr && store->replaceObject (id, body, nameHead.getData(), nameHead.getSize());
    };
    auto& fifo = objectSet.fifo;
    fifo.connect (std::move (link));

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto& answers = answerSets[round++ % 2];
        const auto start = std::chrono::steady_clock::now();
        fifo.startRangeTransfer (ObjectType::Program, first, last);
        while (fifo.isActive() && ! pendingRequest.empty())
        {
            // The instrument answers at once: its reply is looked up, not built, so the time
            // measured is the plug-in's (intake, matching, unpacking, collecting, storing).
            const auto& reply = answers.byRequest.at (pendingRequest);
            pendingRequest.clear();
            fifo.pushMessage (reply.data() + 1, reply.size() - 1);
            fifo.processPending();
        }
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (fifo.counts.stored != last - first + 1)
            state.SkipWithError ("not every object was stored");
    }
    state.SetItemsProcessed (state.iterations() * (last - first + 1));
    state.counters["us_per_object"] = seconds * 1e6 / ((double) state.iterations() * (last - first + 1));
}
BENCHMARK (BM_TransferReceive1000Objects)->Unit (benchmark::kMillisecond);

static void BM_TransferPacedLink (benchmark::State& state)
{
    constexpr int first = 4096, last = 4097, objectSize = 5000;
    constexpr double bytesPerMs = 3.125;
    QN6Class objectSet;
    objectSet.loadFactoryBank (ObjectType::Program);
    const Answers answers (ObjectType::Program, first, last, objectSize);
    auto& fifo = objectSet.fifo;

    // The link: one thread that carries each request to the instrument and its answer back,
    // taking the wire time of both (13 or 19 bytes out, the reply back in).
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Bytes> requests;
    bool quit = false;
    size_t wireBytes = 0;
    std::thread cable (
        [&]
        {
            for (;;)
            {
                Bytes request;
                {
                    std::unique_lock<std::mutex> lock (mutex);
                    wake.wait (lock, [&] { return quit || ! requests.empty(); });
                    if (quit)
                        return;
                    request = requests.front();
                    requests.pop_front();
                }
                const auto& reply = answers.byRequest.at (request);
                const size_t requestOnWire = request.size() + 1; // 4 placeholders become F0 07 46 02 dd
                wireBytes += requestOnWire + reply.size();
                const auto due = std::chrono::steady_clock::now() +
                                 std::chrono::microseconds (
                                     (long long) ((double) (requestOnWire + reply.size()) / bytesPerMs * 1000.0));
                // Bytes trickle in until the reply is complete.
                while (std::chrono::steady_clock::now() < due)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                    fifo.noteLinkActivity();
                }
                fifo.noteLinkActivity();
                fifo.pushMessage (reply.data() + 1, reply.size() - 1);
            }
        });

    TransferLink link;
    link.sendBody = [&] (const juce::MemoryBlock& b)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            requests.push_back (Answers::toBytes (b));
        }
        wake.notify_one();
    };
    link.storeObject = [&] (int type, int id, const juce::MemoryBlock& body, const juce::MemoryBlock& nameHead)
    {
        auto* store = objectSet.storeFor (type);
        return store != nullptr && store->replaceObject (id, body, nameHead.getData(), nameHead.getSize());
    };
    fifo.connect (std::move (link));

    double wall = 0.0, wire = 0.0;
    for (auto _ : state)
    {
        wireBytes = 0;
        const auto start = std::chrono::steady_clock::now();
        fifo.startRangeTransfer (ObjectType::Program, first, last);
        while (fifo.isActive())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        wire += (double) wireBytes / bytesPerMs / 1000.0;
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> lock (mutex);
        quit = true;
    }
    wake.notify_one();
    cable.join();
    state.counters["wall_s"] = wall / (double) state.iterations();
    state.counters["wire_s"] = wire / (double) state.iterations();
    state.counters["overhead_pct"] = wire > 0.0 ? (wall - wire) / wire * 100.0 : 0.0;
}
BENCHMARK (BM_TransferPacedLink)->Unit (benchmark::kMillisecond)->Iterations (1)->UseManualTime();
