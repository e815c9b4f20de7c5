# Read by ctest after the discovered tests. The tests that type on the computer keyboard
# through a window need the keyboard focus of the shared test display, which a window opened
# meanwhile by another test program takes away: they run alone. So do the editor's on-screen
# tests (OnScreen, TabsOnScreen, FirstStart, ProgramKeypad), which click and point through its
# window: the display's one pointer lies wherever the X server last put it, and a window another
# test program maps or unmaps under it sends this window the pointer's crossing, which the
# framework takes as the mouse moved there (a knob the test pointed at is left, its caption gone).
foreach(test_name IN LISTS veltmore_ui_tests_TESTS)
    if(test_name MATCHES "ComputerKeyboard" OR test_name MATCHES "^ui\\.(OnScreen|TabsOnScreen|FirstStart|ProgramKeypad)\\.")
        set_tests_properties("${test_name}" PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
# The seeded search of the send path runs 200 sequences of 200 actions on real instances, and the
# send table runs its cases and the sequences the search found: on a slow machine with every core
# busy and other work beside, each needs more than the usual limit (the table took 664 s so).
foreach(test_name IN LISTS veltmore_ui_tests_TESTS)
    if(test_name STREQUAL "ui.SendModel.RandomSequencesEndOnWhatTheHostSaid" OR
       test_name STREQUAL "ui.SendModel.TheThirteenCasesAndWhatTheSearchFound")
        set_tests_properties("${test_name}" PROPERTIES TIMEOUT 1200)
    endif()
endforeach()
