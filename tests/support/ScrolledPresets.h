#pragma once

#include "support/HeadlessProcessor.h"

#include <map>
#include <vector>

/** A host scrolling through presets while it plays: it applies each preset as a state restore,
    every 30-40 ms (an arrow key held in its preset list) or every 1-20 ms, while its blocks
    (10 ms each) play a note on channel 16 every 100 ms. The output is a system port the
    plug-in's queue paces onto the cable, on the instrument's held clock moved by hand, so a run
    is the same on any machine. Six presets in turn, ending on the last; they differ in their
    programs and controllers 71 and 74, in the (N)RPN rows of every channel (the data entries by
    pairs of presets), or in every controller row of every channel but the steps
    (channel-mode controllers, RPN and NRPN numbers, data entry among them; the pedals and
    switches pressed). */
namespace ScrolledPresets
{
enum Kind
{
    programs,
    nrpnRows,
    everyRow
};

/** Preset k of a kind, made by setting the rows of the processor and saving its state. */
juce::MemoryBlock preset (ToviraAudioProcessor& processor, int kind, int k);

/** The plug-in as the runs use it: the output a paced port, program changes automated,
    prepared at 48 kHz with blocks of 480. */
void prepare (HeadlessProcessor& plugin);

/** Serves the output for ms of the instrument's clock, a millisecond at a time (as its feeder
    would), with the throttle's flush when due. */
void serve (HeadlessProcessor& plugin, double ms);

/** Restores the preset and serves the output until nothing waits (at most a minute). */
void restoreAndSettle (HeadlessProcessor& plugin, const juce::MemoryBlock& preset);

struct Run
{
    std::vector<juce::MemoryBlock> presets;
    double startMs = 0.0, lastRestoreMs = 0.0;
    int restores = 0;
    std::map<int, double> playedAt; // note key -> when its block played it
    double mostOwedBytes = 0.0;
};

/** Makes the six presets, brings the instrument to the first, then scrolls for burstMs (3 s at
    30-40 ms, or 10 s at 1-20 ms) ending on the last one. What the instrument received from the
    scrolling on is what plugin.instrument holds. caughtUp: the host plays on (no notes) until
    the instrument has caught up. */
Run scroll (HeadlessProcessor& plugin, int kind, bool everyMillisecond, bool caughtUp);

struct Figures
{
    double mostLateMs = 0.0;              // the latest note, from its block to the instrument
    double lastRestoreToInstrumentMs = 0; // the last message other than a note after the last restore
    int notesLost = 0;
};
Figures figuresOf (const Run& run, const std::vector<SimulatedT4816::Received>& received);
} // namespace ScrolledPresets
