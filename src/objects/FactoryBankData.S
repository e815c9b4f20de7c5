/* The instrument's factory library of programs, setups and FX chains as three tagged bank
   texts, taken into the plug-in binary as they are (about 23 MB: far too much for a source
   array). The build generates the texts and passes their paths as VELTMORE_BANK_* macros.
   One statement per line: some assemblers read ";" as the start of a comment. */

#if defined(__APPLE__)
#define VELT_SYM(name) _##name
#define VELT_LOCAL .private_extern
    .const_data
#else
#define VELT_SYM(name) name
#define VELT_LOCAL .hidden
    .section .rodata.veltmore_factory_banks, "a"
#endif

    .globl VELT_SYM(veltFactoryProgramsBegin)
    VELT_LOCAL VELT_SYM(veltFactoryProgramsBegin)
    .globl VELT_SYM(veltFactoryProgramsEnd)
    VELT_LOCAL VELT_SYM(veltFactoryProgramsEnd)
    .balign 16
VELT_SYM(veltFactoryProgramsBegin):
    .incbin VELTMORE_BANK_PROGRAMS
VELT_SYM(veltFactoryProgramsEnd):
    .byte 0

    .globl VELT_SYM(veltFactorySetupsBegin)
    VELT_LOCAL VELT_SYM(veltFactorySetupsBegin)
    .globl VELT_SYM(veltFactorySetupsEnd)
    VELT_LOCAL VELT_SYM(veltFactorySetupsEnd)
    .balign 16
VELT_SYM(veltFactorySetupsBegin):
    .incbin VELTMORE_BANK_SETUPS
VELT_SYM(veltFactorySetupsEnd):
    .byte 0

    .globl VELT_SYM(veltFactoryFxChainsBegin)
    VELT_LOCAL VELT_SYM(veltFactoryFxChainsBegin)
    .globl VELT_SYM(veltFactoryFxChainsEnd)
    VELT_LOCAL VELT_SYM(veltFactoryFxChainsEnd)
    .balign 16
VELT_SYM(veltFactoryFxChainsBegin):
    .incbin VELTMORE_BANK_FXCHAINS
VELT_SYM(veltFactoryFxChainsEnd):
    .byte 0

#if defined(__linux__) && defined(__ELF__)
    .section .note.GNU-stack, "", %progbits
#endif
