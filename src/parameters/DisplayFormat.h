#pragma once

/** How a raw parameter value is shown as text. The code space is cut into families:
    99 and below a plain number; 100..299 units and small enumerations; 300..399 the typed
    texts of the instrument's object parameters; 400..2000 further units and enumerations;
    2001 and above object names from the object stores. The named codes are the ones the host
    parameter table uses. */
enum DisplayFormat : int
{
    FormatNumber = 0,
    FormatPan = 107,
    FormatDecibel = 108,
    FormatDecibelOffset96 = 118,
    FormatPlayingMode = 400,
    FormatBank = 744,
    FormatOnOff = 778,
    FormatPercent = 782,
    FormatProgramName = 2100,
    FormatBankedProgramName = 2102,
    FormatFxChainName = 2200,
    FormatMultiName = 2800
};
