/* The instrument's factory library of programs, setups and FX chains as three tagged bank
   texts, taken into the plug-in binary as they are (about 23 MB: far too much for a source
   array). The build generates the texts and passes their paths as VELTMORE_BANK_* macros. */

#if defined(__APPLE__)
#define VELT_SYM(name) _##name
#define VELT_SECTION .const_data
#define VELT_HIDDEN(name) .private_extern VELT_SYM(name)
#else
#define VELT_SYM(name) name
#define VELT_SECTION .section .rodata.veltmore_factory_banks, "a"
#define VELT_HIDDEN(name) .hidden VELT_SYM(name)
#endif

#define VELT_BLOB(name, path)                  \
    .globl VELT_SYM(name##Begin);              \
    VELT_HIDDEN(name##Begin);                  \
    .globl VELT_SYM(name##End);                \
    VELT_HIDDEN(name##End);                    \
    .balign 16;                                \
    VELT_SYM(name##Begin):                     \
    .incbin path;                              \
    VELT_SYM(name##End):                       \
    .byte 0

    VELT_SECTION
    VELT_BLOB(veltFactoryPrograms, VELTMORE_BANK_PROGRAMS)
    VELT_BLOB(veltFactorySetups, VELTMORE_BANK_SETUPS)
    VELT_BLOB(veltFactoryFxChains, VELTMORE_BANK_FXCHAINS)

#if defined(__linux__) && defined(__ELF__)
    .section .note.GNU-stack, "", %progbits
#endif
