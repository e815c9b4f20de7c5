#pragma once

/** The small values that cross the editor's door (EditorBridge) with a meaning of their own:
    a MIDI channel, and the number of a stored program or setup. Each says how it counts, so
    that no caller has to remember whether a bare int counts from 0 or 1, or whether it is a
    bank's entry or the whole record number.

    None of them clamps: a value out of range passes on unchanged to the engine, which ignores
    it where it always has. Pure values, no JUCE. */

/** A MIDI channel: index 0-15, as the status nibble and the instrument's channel byte carry
    it. People, the footer and the settings file count 1-16 (number()). */
class Channel
{
public:
    static constexpr int count = 16;

    /** The first channel. */
    constexpr Channel() noexcept = default;

    static constexpr Channel fromIndex (int index) noexcept { return Channel (index); }
    static constexpr Channel fromNumber (int number) noexcept { return Channel (number - 1); }

    constexpr int index() const noexcept { return i; }
    constexpr int number() const noexcept { return i + 1; }
    constexpr bool isValid() const noexcept { return i >= 0 && i < count; }

    friend constexpr bool operator== (Channel a, Channel b) noexcept { return a.i == b.i; }
    friend constexpr bool operator!= (Channel a, Channel b) noexcept { return a.i != b.i; }

private:
    explicit constexpr Channel (int index) noexcept : i (index) {}
    int i = 0;
};

/** A program or setup of the instrument's stores by its record number: 1..8191, which is
    bank * 128 + number in bank (64 banks of 128; bank 0 holds no entry 0). 0 names none.
    The instrument's messages and the host's bank and number rows carry it split, as
    (bank(), numberInBank()). Kind keeps a program's number from passing for a setup's. */
template <typename Kind> class ObjectNumber
{
public:
    static constexpr int perBank = 128;

    /** None. */
    constexpr ObjectNumber() noexcept = default;

    static constexpr ObjectNumber fromId (int id) noexcept { return ObjectNumber (id); }
    static constexpr ObjectNumber fromBank (int bank, int numberInBank) noexcept
    {
        return ObjectNumber (bank * perBank + numberInBank);
    }

    constexpr int id() const noexcept { return v; }
    constexpr int bank() const noexcept { return v / perBank; }
    constexpr int numberInBank() const noexcept { return v % perBank; }
    /** A record number at all (1 or above); the store may still hold nothing there. */
    constexpr bool isSet() const noexcept { return v >= 1; }

    friend constexpr bool operator== (ObjectNumber a, ObjectNumber b) noexcept { return a.v == b.v; }
    friend constexpr bool operator!= (ObjectNumber a, ObjectNumber b) noexcept { return a.v != b.v; }

private:
    explicit constexpr ObjectNumber (int id) noexcept : v (id) {}
    int v = 0;
};

namespace ObjectNumberKind
{
struct Program;
struct Setup;
} // namespace ObjectNumberKind

using ProgramNumber = ObjectNumber<ObjectNumberKind::Program>;
using SetupNumber = ObjectNumber<ObjectNumberKind::Setup>;
