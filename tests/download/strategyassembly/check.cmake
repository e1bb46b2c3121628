# cmake -DEXPAND=<script> -DFIXTURES=<folder> -DWORK=<folder> -P check.cmake
#
# The include expansion writes pieces in as they are, and stops the build on
# a piece that is missing or includes another, leaving no file behind.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(assemble name)
    execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${FIXTURES}/${name}.js
                            -DOUTPUT=${WORK}/${name}.js -P ${EXPAND}
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
    set(result ${result} PARENT_SCOPE)
    set(errors "${errors}" PARENT_SCOPE)
endfunction()

assemble(site)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "site.js was not assembled: ${errors}")
endif()
file(READ ${WORK}/site.js assembled)
file(READ ${FIXTURES}/site.expected.js expected)
if(NOT assembled STREQUAL expected)
    message(FATAL_ERROR "site.js was assembled as:\n${assembled}")
endif()

foreach(name missing nested)
    assemble(${name})
    if(result EQUAL 0)
        message(FATAL_ERROR "${name}.js was assembled")
    endif()
    if(EXISTS ${WORK}/${name}.js)
        message(FATAL_ERROR "${name}.js failed but was written")
    endif()
endforeach()
