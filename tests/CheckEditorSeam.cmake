cmake_minimum_required(VERSION 3.22)

# The editor's side reaches the engine through one door, src/bridge. This check holds the door
# as a folder rule, and fails with one line per problem, naming the file and what it reaches:
#   - no file of the editor's folders, and no header of src/bridge (so the door hands nothing
#     on), includes a header of src/engine or src/objects, except the pure type headers below;
#   - no file of the editor's folders calls into the engine's object set (objects()), which
#     holds copies that the MIDI input thread replaces;
#   - no file of the editor's folders takes the engine's lock or reaches the engine itself.
# SOURCE_DIR is the tree to check (the project, or a fixture tree of the check's own test).

# Headers of src/engine and src/objects that hold only types, codes and pure functions: no
# engine state, no thread, nothing another thread writes.
set(allowed
    engine/EngineTypes.h # event words, settings codes, structure tables, listener interfaces
    objects/ObjectType.h # the object type codes
    objects/ObjectStore.h # the store type: the bridge hands out const stores, whose reads lock
    objects/ProgramLayout.h # a program's layout and structure, the pure walks over its blocks
    objects/ProgramRecords.h # program name, write size and name block, read from a const store
    objects/FxChainCategories.h # the FX chain categories and their names
    objects/SysexPacking.h # the instrument's wire packing and message codes
    objects/transfer/ObjectTransfer.h # the transfer's codes, end reasons and counts
)
# The editor's root may include the processor, because the processor builds the editor.
set(root_file "src/editor/ToviraAudioProcessorEditor.cpp")
set(root_header "engine/ToviraAudioProcessor.h")

set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[\"<]([./]*)((engine|objects)/[^\">]+)[\">]")
set(call_pattern "[A-Za-z_0-9]*[ \t]*(\\.|->)[ \t]*objects[ \t]*\\([ \t]*\\)([ \t]*(\\.|->)[ \t]*[A-Za-z_0-9]+)*")
set(lock_pattern "(engine|processor)[ \t]*(\\.|->)[ \t]*(lock|engine\\.lock)[^A-Za-z_]|engineDuringMove")

set(count 0)
set(problems "")

# Adds a problem for every header of src/engine or src/objects that file includes outside
# the allowed list.
function(check_includes file relative)
    file(STRINGS "${file}" lines REGEX "${include_pattern}")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "${include_pattern}" unused "${line}")
        # A path that climbs ("../engine/...") is never one of the allowed names.
        set(climb "${CMAKE_MATCH_1}")
        set(header "${CMAKE_MATCH_2}")
        if("${climb}" STREQUAL "" AND header IN_LIST allowed)
            continue()
        endif()
        if("${climb}" STREQUAL "" AND "${relative}" STREQUAL root_file AND "${header}" STREQUAL root_header)
            continue()
        endif()
        list(APPEND problems "${relative} includes ${climb}${header}")
    endforeach()
    set(problems "${problems}" PARENT_SCOPE)
endfunction()

foreach(folder editor pages selectors widgets library)
    file(GLOB_RECURSE files "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.hpp"
         "${SOURCE_DIR}/src/${folder}/*.cpp")
    foreach(file IN LISTS files)
        math(EXPR count "${count} + 1")
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
        check_includes("${file}" "${relative}")

        # Comments may name the call; code may not.
        file(READ "${file}" text)
        string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
        string(REGEX REPLACE "//[^\n]*" "" text "${text}")
        string(REGEX MATCHALL "${call_pattern}" calls "${text}")
        foreach(call IN LISTS calls)
            string(STRIP "${call}" call)
            list(APPEND problems "${relative} calls into the object set: ${call}")
        endforeach()

        file(STRINGS "${file}" lines REGEX "${lock_pattern}")
        if(lines)
            list(APPEND problems "${relative} takes the engine's lock or reaches the engine itself")
        endif()
    endforeach()
endforeach()

file(GLOB files "${SOURCE_DIR}/src/bridge/*.h")
foreach(file IN LISTS files)
    math(EXPR count "${count} + 1")
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    check_includes("${file}" "${relative}")
endforeach()

if(problems)
    list(LENGTH problems problem_count)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "the editor reaches past the bridge (${problem_count} problems):\n  ${text}")
endif()
message(STATUS "editor side: ${count} files checked, all through the bridge")
