#pragma once

/** How a raw parameter value is shown as text. The code space is cut into families:
    99 and below a plain number; 100..299 units and small enumerations; 300..399 the typed
    texts of the instrument's object parameters; 400..2000 further units and enumerations;
    2001 and above object names from the object stores. The named codes are the ones the host
    parameter table uses. */
namespace DisplayFormat
{
enum Code : int
{
    Number = 0,
    Pan = 107,
    Decibel = 108,
    DecibelOffset96 = 118,
    PlayingMode = 400,
    Bank = 744,
    OnOff = 778,
    Percent = 782,
    NumberOrNone = 783, // a negative value reads "NONE"
    ProgramName = 2100,
    BankedProgramName = 2102,
    FxChainName = 2200,
    MultiName = 2800
};
} // namespace DisplayFormat
