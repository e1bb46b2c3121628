# cmake -DINPUT=<file> -DOUTPUT=<file> -P FennowExpandIncludes.cmake
#
# Writes INPUT to OUTPUT with every line "// @include <path>" replaced by the
# text of that file (the path relative to INPUT's folder), as it is. A piece
# does not include further pieces.

if(NOT INPUT OR NOT OUTPUT)
    message(FATAL_ERROR "usage: cmake -DINPUT=<file> -DOUTPUT=<file> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(directive "\n[ \t]*// @include ([^\r\n]*)")

get_filename_component(INPUT "${INPUT}" ABSOLUTE)
get_filename_component(folder "${INPUT}" DIRECTORY)
file(READ "${INPUT}" text)
# The match takes the line break before a directive, so that it stands at the
# start of a line; a directive on the first line would not be seen.
set(text "\n${text}")

string(REGEX MATCH "${directive}" line "${text}")
while(line)
    string(STRIP "${CMAKE_MATCH_1}" piece)
    if(NOT EXISTS "${folder}/${piece}" OR IS_DIRECTORY "${folder}/${piece}")
        message(FATAL_ERROR "${INPUT}: no piece ${piece} to include")
    endif()
    file(READ "${folder}/${piece}" piece_text)
    if(piece_text MATCHES "${directive}" OR piece_text MATCHES "^[ \t]*// @include ")
        message(FATAL_ERROR "${folder}/${piece}: a piece does not include others")
    endif()
    # The piece replaces the directive's line; its last line break is the one
    # that ended the directive.
    string(REGEX REPLACE "\r?\n$" "" piece_text "${piece_text}")
    string(REPLACE "${line}" "\n${piece_text}" text "${text}")
    string(REGEX MATCH "${directive}" line "${text}")
endwhile()

string(SUBSTRING "${text}" 1 -1 text)
file(WRITE "${OUTPUT}" "${text}")
