# Read by ctest after the discovered tests. The tests that type on the computer keyboard
# through a window need the keyboard focus of the shared test display, which a window opened
# meanwhile by another test program takes away: they run alone.
foreach(test_name IN LISTS veltmore_ui_tests_TESTS)
    if(test_name MATCHES "ComputerKeyboard")
        set_tests_properties("${test_name}" PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
