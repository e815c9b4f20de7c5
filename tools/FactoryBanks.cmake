# The factory library of programs, setups and FX chains: generated at build time by our own
# tool and taken into the shared-code library as three binary blobs through an assembler
# .incbin (src/objects/FactoryBankData.S), so 23 MB never become C++ source.

add_executable(veltmore_make_banks ${CMAKE_CURRENT_LIST_DIR}/make_factory_banks.cpp)
target_include_directories(veltmore_make_banks PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
target_compile_features(veltmore_make_banks PRIVATE cxx_std_17)
# The tool is small and runs once per build: optimise it even in Debug builds.
target_compile_options(veltmore_make_banks PRIVATE -O2)

set(VELTMORE_BANK_DIR ${CMAKE_BINARY_DIR}/factory_banks)
set(VELTMORE_BANK_FILES
    ${VELTMORE_BANK_DIR}/programs.bank
    ${VELTMORE_BANK_DIR}/setups.bank
    ${VELTMORE_BANK_DIR}/fxchains.bank)

add_custom_command(
    OUTPUT ${VELTMORE_BANK_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTMORE_BANK_DIR}
    COMMAND veltmore_make_banks ${VELTMORE_BANK_DIR}
    DEPENDS veltmore_make_banks
    COMMENT "Generating the factory banks"
    VERBATIM)
add_custom_target(veltmore_factory_banks DEPENDS ${VELTMORE_BANK_FILES})
add_dependencies(VeltmoreCore veltmore_factory_banks)

set_source_files_properties(${CMAKE_SOURCE_DIR}/src/objects/FactoryBankData.S PROPERTIES
    OBJECT_DEPENDS "${VELTMORE_BANK_FILES}"
    COMPILE_DEFINITIONS
        "VELTMORE_BANK_PROGRAMS=\"${VELTMORE_BANK_DIR}/programs.bank\";VELTMORE_BANK_SETUPS=\"${VELTMORE_BANK_DIR}/setups.bank\";VELTMORE_BANK_FXCHAINS=\"${VELTMORE_BANK_DIR}/fxchains.bank\"")
