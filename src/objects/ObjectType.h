#pragma once

/** Codes of the instrument's object kinds; on the wire as two 7-bit bytes, low first. */
namespace ObjectType
{
enum Code : int
{
    IntonationTable = 103,
    Song = 112,
    Keymap = 133,
    Program = 138,
    Algorithm = 149,
    FxPreset = 151,
    Setup = 155,
    FxChain = 156,
    Sample = 158,
    ShiftPattern = 163,
    VelocityPattern = 164,
    Arpeggiator = 168
};
} // namespace ObjectType
