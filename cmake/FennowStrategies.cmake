# fennow_add_strategies(<target> <qrc file> PIECES <files...>)
#
# Compiles the site strategies that <qrc file> lists into <target>. In the
# repository a strategy pulls shared pieces in with lines
# "// @include <path>"; at build time each listed file is written with its
# pieces expanded into the build tree, and the resources are compiled from
# there under the same aliases: the scripted browser loads exactly one
# standalone file per site. Every strategy is assembled again when a piece
# in PIECES changes.
function(fennow_add_strategies target qrc)
    cmake_parse_arguments(ARG "" "" "PIECES" ${ARGN})
    get_filename_component(source_dir ${qrc} DIRECTORY)
    get_filename_component(qrc_file ${qrc} NAME)
    get_filename_component(name ${qrc} NAME_WE)
    set(build_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources)
    set(expand ${PROJECT_SOURCE_DIR}/cmake/FennowExpandIncludes.cmake)

    # The .qrc names its files relative to itself; a copy beside the
    # assembled files names them there.
    configure_file(${qrc} ${build_dir}/${qrc_file} COPYONLY)
    file(READ ${qrc} listing)
    string(REGEX MATCHALL "<file[^>]*>[^<]+</file>" entries "${listing}")
    set(assembled)
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "<file[^>]*>([^<]+)</file>" "\\1" path "${entry}")
        string(STRIP "${path}" path)
        add_custom_command(OUTPUT ${build_dir}/${path}
            COMMAND ${CMAKE_COMMAND} -DINPUT=${source_dir}/${path} -DOUTPUT=${build_dir}/${path}
                    -P ${expand}
            DEPENDS ${source_dir}/${path} ${ARG_PIECES} ${expand}
            COMMENT "Assembling ${path}"
            VERBATIM)
        list(APPEND assembled ${build_dir}/${path})
    endforeach()

    set(compiled ${CMAKE_CURRENT_BINARY_DIR}/qrc_${name}.cpp)
    add_custom_command(OUTPUT ${compiled}
        COMMAND Qt5::rcc --name ${name} --output ${compiled} ${build_dir}/${qrc_file}
        DEPENDS ${build_dir}/${qrc_file} ${assembled}
        COMMENT "Compiling the resources of ${qrc_file}"
        VERBATIM)
    set_source_files_properties(${compiled} PROPERTIES SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE ${compiled})
endfunction()
