cmake_minimum_required(VERSION 3.22)

# Runs the seam check (CheckEditorSeam.cmake) on two fixture trees under tests/seam, which the
# build never compiles: side-door, whose files reach past the bridge, must fail and be named
# for every way they do; clean, whose files go through the bridge, must pass. So a check that
# finds nothing, or one that fails everything, cannot pass.
set(check "${CMAKE_CURRENT_LIST_DIR}/CheckEditorSeam.cmake")
set(fixtures "${CMAKE_CURRENT_LIST_DIR}/seam")

function(run_check tree result_var output_var)
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${fixtures}/${tree}" -P "${check}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${result_var} "${result}" PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")

# Every line the check must print for the side door (one problem per line).
set(expected
    "src/pages/SideDoor.cpp includes engine/MIDI_PORTS_Control.h"
    "src/pages/SideDoor.cpp includes engine/HostParameters.h"
    "src/pages/SideDoor.cpp includes objects/QN6Class.h"
    "src/pages/SideDoor.cpp calls into the object set: bridge.objects().channelPrograms"
    "src/bridge/LeakyDoor.h includes objects/ProgramObject.h"
    "src/widgets/SecondRoot.cpp includes engine/ToviraAudioProcessor.h"
    "src/widgets/SecondRoot.cpp includes ../engine/EngineTypes.h"
    "src/widgets/SecondRoot.cpp takes the engine's lock")
run_check(side-door result output)
set(side_door_output "${output}")
if(result EQUAL 0)
    list(APPEND failures "the check passed the side door:\n${output}")
endif()
foreach(line IN LISTS expected)
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
        list(APPEND failures "the check did not name: ${line}")
    endif()
endforeach()
# The allowed bridge include of the same page is no problem.
string(FIND "${output}" "bridge/EditorBridge.h" at)
if(NOT at EQUAL -1)
    list(APPEND failures "the check named the bridge's own header")
endif()

run_check(clean result output)
if(NOT result EQUAL 0)
    list(APPEND failures "the check failed a tree that goes through the bridge:\n${output}")
endif()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}\n--- output on the side door:\n${side_door_output}")
endif()
message(STATUS "the seam check names every side door of the fixture and passes the clean tree")
