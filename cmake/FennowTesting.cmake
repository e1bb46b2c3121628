# fennow_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>])
#
# Builds one Qt Test executable and registers it with CTest under <name>.
# Every run gets its own empty HOME and XDG folders (see run-test.sh), so tests
# never see each other's files or the developer's own settings.
function(fennow_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test fennow_testsupport ${ARG_LIBRARIES})
    fennow_set_warnings(${name})
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-test.sh $<TARGET_FILE:${name}>)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(FENNOW_SANITIZE)
        # The sanitizers make a run several times slower.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
    endif()
    set(environment QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ${FENNOW_SANITIZER_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
