/*
 * Keeps one time under a spin lock, the moment the cable falls free, which each ordinary message
 * pushes on by its own length.
 */
#include "engine/send/CablePacer.h"

void CablePacer::setBytesPerSecond (double bytesPerSecond) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // Rates below 1 count as 1, so zero never divides; freeAt is not rescaled.
    msPerByte = 1000.0 / juce::jmax (1.0, bytesPerSecond);
}

double CablePacer::bytesPerSecond() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return 1000.0 / msPerByte;
}

bool CablePacer::isTimingMessage (const juce::uint8* data, int size) noexcept
{
    return data != nullptr && size > 0 && (data[0] == 0xF8 || data[0] == 0xF1 || data[0] == 0xFE);
}

double CablePacer::place (const juce::uint8* data, int size, double dueMs) noexcept
{
    const double length = juce::jmax (0, size) * msPerByte;
    const juce::SpinLock::ScopedLockType sl (lock);
    if (isTimingMessage (data, size))
    {
        // It leaves at its own time; when the cable is busy then, the rest waits for it.
        if (freeAt > dueMs)
            freeAt += length;
        return dueMs;
    }
    // At 0.32 ms a byte, three bytes due at 10 with freeAt 12 start at 12 and move freeAt to
    // 12.96.
    const double start = juce::jmax (dueMs, freeAt);
    freeAt = start + length;
    return start;
}

double CablePacer::bytesWaiting (double nowMs) const noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // A freeAt already past gives 0, not a negative count.
    return juce::jmax (0.0, freeAt - nowMs) / msPerByte;
}

double CablePacer::freeAtMs() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return freeAt;
}

void CablePacer::reset() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // The rate set before stays.
    freeAt = 0.0;
}

void CablePacer::freeNoEarlierThan (double atMs) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // Moves freeAt forward only, so a backlog reaching beyond atMs keeps its place.
    freeAt = juce::jmax (freeAt, atMs);
}
