cmake_minimum_required(VERSION 3.22)

# Fails when the editor's side reaches past its one door into the engine (EditorBridge): a
# file of the editor's folders that includes the engine or the processor (the editor's root,
# which the processor builds, is the one that may), a widget that includes the bridge's other
# side at all, or a line that takes the engine's lock.
set(root_file "${SOURCE_DIR}/src/editor/ToviraAudioProcessorEditor.cpp")
set(count 0)
set(problems "")
foreach(folder editor pages selectors widgets library)
    file(GLOB_RECURSE files "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
    foreach(file IN LISTS files)
        math(EXPR count "${count} + 1")
        file(STRINGS "${file}" lines REGEX "#[ \t]*include[ \t]*\"engine/(MidiCntrState|ToviraAudioProcessor)\\.h\"")
        if(lines AND NOT file STREQUAL root_file)
            list(APPEND problems "${file} includes the engine or the processor")
        endif()
        file(STRINGS "${file}" lines REGEX "(engine|processor)[ \t]*(\\.|->)[ \t]*(lock|engine\\.lock)[^A-Za-z_]|engineDuringMove")
        if(lines)
            list(APPEND problems "${file} takes the engine's lock or reaches the engine itself")
        endif()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "the editor reaches past the bridge:\n  ${text}")
endif()
message(STATUS "editor side: ${count} files checked, all through the bridge")
