/*
 * Times a library list being parsed and painted, a hostile length table being parsed, and a bank
 * file being written and read back. Input is built before the timed loop, so the figures cover the
 * parser, painter or file call alone. The list benchmarks share one in-memory image builder and
 * feed the list component directly. The bank benchmark works on a real file in the data folder and
 * removes it when the loop ends.
 */
#include "engine/ToviraAudioProcessor.h"
#include "files/ArrangementFiles.h"
#include "files/DataFolder.h"
#include "library/Plugin_File.h"
#include "library/StsFile.h"

#include <benchmark/benchmark.h>

// The library manager's files: a library of 10,000 entries read and listed, its list painted,
// a damaged library that claims 2^31 entries of 2^31 bytes, and the 64-slot bank file saved
// and loaded.

namespace
{
// One payload, made from default record 0, is reused for all entries, so they differ only in name:
// a count of 3 gives "Arrangement 1" to "Arrangement 3".
juce::MemoryBlock largeLibrary (int count)
{
    ArrangementFiles::Entries entries;
    juce::MemoryBlock payload;
    PlugBank::appendArrangementImage (payload, PlugBank::defaultRecord (0));
    for (int i = 0; i < count; ++i)
        entries.push_back (ArrangementFiles::makeLibraryEntry ("Arrangement " + juce::String (i + 1), payload));
    return ArrangementFiles::buildLibraryImage (entries);
}
} // namespace

static void BM_ParseAndListLibrary10000 (benchmark::State& state)
{
    const auto image = largeLibrary (10000);
    StsFile list { juce::File() };
    list.setSize (334, 476);
    for (auto _ : state)
    {
        list.parseLibraryFile (image);
        benchmark::DoNotOptimize (list.rowCount);
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) image.getSize());
}
BENCHMARK (BM_ParseAndListLibrary10000)->Unit (benchmark::kMillisecond);

static void BM_PaintLibraryList10000 (benchmark::State& state)
{
    StsFile list { juce::File() };
    list.rowsWidth = 302;
    list.setSize (334, 476);
    list.parseLibraryFile (largeLibrary (10000));
    list.applyScrollStep (5000);
    juce::Image canvas (juce::Image::ARGB, 334, 476, true);
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        list.paint (g);
    }
}
BENCHMARK (BM_PaintLibraryList10000)->Unit (benchmark::kMillisecond);

static void BM_DamagedLibraryClaimingTwoToThe31 (benchmark::State& state)
{
    // Count 2^31 - 1, then lengths of 2^31 - 1, in 1 kB of file.
    juce::MemoryBlock image;
    for (int i = 0; i < 100; ++i)
        ArrangementFiles::appendNumberField (image, std::numeric_limits<int>::max());
    size_t heldBeyondFile = 0;
    for (auto _ : state)
    {
        ArrangementFiles::Entries entries;
        ArrangementFiles::parseLibraryImage (image.getData(), image.getSize(), entries);
        // Capacity is counted rather than size, so memory reserved on the strength of the claimed
        // count shows up even when no entry was read. The block contents are added below.
        heldBeyondFile = entries.capacity() * sizeof (juce::MemoryBlock);
        for (const auto& e : entries)
            heldBeyondFile += e.getSize();
        benchmark::DoNotOptimize (entries.data());
    }
    state.counters["bytes_held"] = (double) heldBeyondFile;
    state.counters["file_bytes"] = (double) image.getSize();
}
BENCHMARK (BM_DamagedLibraryClaimingTwoToThe31)->Unit (benchmark::kMicrosecond);

static void BM_BankFileSaveAndLoad (benchmark::State& state)
{
    auto processor = std::make_unique<ToviraAudioProcessor>();
    Plugin_File list (processor->editorBridge);
    const auto file = DataFolder::file ("bench.fxb");
    const bool save = state.range (0) == 0;
    // Written once before timing because the load variant, argument 1, needs a file to read.
    // Argument 0 then overwrites this same file on every pass.
    list.saveBankFile (file);
    for (auto _ : state)
    {
        const bool done = save ? list.saveBankFile (file) : list.loadBankFile (file);
        benchmark::DoNotOptimize (done);
    }
    file.deleteFile();
    state.SetLabel (save ? "save" : "load");
}
BENCHMARK (BM_BankFileSaveAndLoad)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
