// The audio thread allocates nothing once prepared. The test executable's allocation functions
// count the allocations of a thread while that thread has switched counting on; only the
// blocks under test do, so the rest of the test run is undisturbed.

#include "AudioBlockRig.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports its sanitizers through __has_feature. They bring their own malloc, which the
// replacements below must not displace.
#define VELTMORE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with these macros. Should both branches apply, repeating an
// identical definition is allowed.
#define VELTMORE_SANITIZED 1
#endif

#if defined(__GLIBC__) && ! defined(VELTMORE_SANITIZED)
// The replacements rest on glibc's __libc_ functions. __GLIBC__ is defined by the library's
// headers, so this test has to come after the includes.
#define VELTMORE_COUNTS_ALLOCATIONS 1
#endif

namespace
{
// One flag per thread keeps allocations of other threads out of the count. Its constant initial
// value means that reading it inside malloc needs no set-up.
thread_local bool countingAllocations = false;
std::atomic<long> allocationsCounted { 0 };

// Runs inside malloc itself, so it must not allocate, or it would call itself without end.
inline void noteAllocation() noexcept
{
    if (countingAllocations)
        allocationsCounted.fetch_add (1, std::memory_order_relaxed);
}

// Counts until the end of the scope. The destructor switches counting off rather than restoring
// the earlier state, so scopes must not be nested.
struct ScopedAllocationCount
{
    ScopedAllocationCount() { countingAllocations = true; }
    ~ScopedAllocationCount() { countingAllocations = false; }
};
} // namespace

#if VELTMORE_COUNTS_ALLOCATIONS
// JUCE's containers allocate through malloc and realloc, C++ through operator new: both roads
// are counted. glibc's own entry points do the work.
extern "C"
{
    // Calling these directly bypasses the replaced malloc. That prevents recursion and lets
    // operator new count once instead of twice.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    // Each call counts, even one that shrinks the block or leaves it in place.
    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }
    void free (void* pointer)
    {
        __libc_free (pointer);
    }
}

// A request for 0 bytes becomes 1, since operator new has to return a non-null pointer even then.
// Failure throws, as callers of this form never test for null.
void* operator new (size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// This form reports failure by returning null, so the result is passed on unchecked.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
// Has to match the __libc_malloc used by operator new. A null pointer is accepted, as free ignores
// it.
void operator delete (void* p) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}
// The size can be ignored because the allocator knows the size of its own blocks.
void operator delete (void* p, size_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    __libc_free (p);
}
#endif

using namespace blockrig;

namespace
{
/** 100 host events per block: notes, controllers (filtered and passed), pitch bend, program
    changes, a system-exclusive message and an "All Notes Off". */
juce::MidiBuffer denseHostMidi (int blockSize)
{
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x00, 0x01, 0xF7 };
    for (int e = 0; e < 100; ++e)
    {
        // Offsets never decrease and stay inside the block: at 512 samples the last event falls on
        // 99 * 512 / 100 = 506, at 64 on 63. In the small block several events share a sample.
        const int offset = e * blockSize / 100;
        const int channel = 1 + e % 16;
        switch (e % 10)
        {
        case 0:
            midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + e % 40, (juce::uint8) 100), offset);
            break;
        case 1:
            midi.addEvent (juce::MidiMessage::noteOff (channel, 40 + e % 40), offset);
            break;
        case 2:
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, e), offset);
            break;
        case 3:
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 7, e), offset);
            break;
        case 4:
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + e), offset);
            break;
        case 5:
            midi.addEvent (juce::MidiMessage::programChange (channel, e), offset);
            break;
        case 6:
            midi.addEvent (sysex, (int) sizeof (sysex), offset);
            break;
        case 7:
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), offset);
            break;
        case 8:
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 32, 1), offset);
            break;
        default:
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, e), offset);
            break;
        }
    }
    return midi;
}
} // namespace

TEST (AudioBlockAllocation, NoAllocationOncePrepared)
{
#if ! VELTMORE_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "allocation counting needs glibc without a sanitizer";
#else
    // The counter itself works.
    {
        // Counting ends with this scope, before the assertion, whose own allocations must not add
        // to the result.
        const ScopedAllocationCount counting;
        auto* probe = new int (3);
        delete probe;
    }
    // exchange also sets the counter back to 0, so the next check cannot pass on this one's count.
    ASSERT_GT (allocationsCounted.exchange (0), 0);
    {
        const ScopedAllocationCount counting;
        juce::MidiBuffer grows;
        grows.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0);
    }
    ASSERT_GT (allocationsCounted.exchange (0), 0);

    for (const int blockSize : { 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        TempHome home;
        Rig rig (48000.0, blockSize);
        auto& engine = rig.processor->engine;
        engine.thruHostToMidiOut = true;
        engine.latencyMode = 402;
        rig.head.info.setBpm (133.0);
        rig.head.info.setIsPlaying (true);
        rig.head.info.setIsLooping (true);
        rig.head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, 2.0 });

        const auto events = denseHostMidi (blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192); // as the plug-in wrappers reserve
        juce::AudioBuffer<float> audio (2, blockSize);

        long allocations = 0;
        double ppq = 0.0;
        for (int b = 0; b < 400; ++b)
        {
            // The plug-in's MIDI for the host arrives on other threads meanwhile.
            if (b % 3 == 0)
                engine.addToHostMidi (juce::MidiMessage::controllerEvent (1, 1, b % 128));
            // A jump now and then, and the loop back at its end.
            rig.head.info.setPpqPosition (b % 50 == 49 ? 7.3 : ppq);
            midi.clear();
            midi.addEvents (events, 0, -1, 0);

            // Without this reset an allocation in the first block would be added again after each
            // later one.
            allocationsCounted = 0;
            {
                const ScopedAllocationCount counting;
                rig.processor->processBlock (audio, midi);
            }
            allocations += allocationsCounted.load();

            // Quarter notes per block at 133 BPM: 512 samples advance about 0.0236, so 400 blocks
            // cover about 9.5 and pass the loop end four times. With 64 samples they cover about
            // 1.2 and never reach it.
            ppq += blockSize * 133.0 / 60.0 / 48000.0;
            if (ppq >= 2.0)
                ppq -= 2.0;
            // Done between blocks and outside the counted scope, so what delivery allocates is not
            // charged to the audio thread.
            rig.processor->midiSender.deliverPending();
        }
        EXPECT_EQ (allocations, 0);
        // Zero allocations mean little if messages were dropped or nothing was sent, so these
        // checks show that the blocks did their work.
        EXPECT_EQ (rig.processor->midiSender.droppedMessages.load(), 0);
        EXPECT_EQ (rig.processor->midiSender.droppedWords.load(), 0);
        EXPECT_FALSE (rig.sentRaw().empty());
    }
#endif
}
