# fennow_add_artwork(<target> MANIFEST <file> PALETTE <file> [FILES <alias=path>...])
#
# Renders every picture that MANIFEST lists (tools/artwork) into the build
# tree and compiles them into <target> as resources at the root (":/<name>"),
# together with the FILES given as alias=path (the style sheet). The SVG
# sources sit beside the manifest; a change to any of them renders again.
function(fennow_add_artwork target)
    cmake_parse_arguments(ARG "" "MANIFEST;PALETTE" "FILES" ${ARGN})
    get_filename_component(source_dir ${ARG_MANIFEST} DIRECTORY)
    set(build_dir ${CMAKE_CURRENT_BINARY_DIR}/artwork)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_MANIFEST})

    file(STRINGS ${ARG_MANIFEST} lines)
    set(pictures)
    set(entries)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        endif()
        string(REGEX MATCH "^[^ \t]+" name "${line}")
        list(APPEND pictures ${build_dir}/${name})
        string(APPEND entries "        <file>${name}</file>\n")
    endforeach()
    foreach(file IN LISTS ARG_FILES)
        string(REGEX REPLACE "=.*" "" alias "${file}")
        string(REGEX REPLACE "^[^=]*=" "" path "${file}")
        list(APPEND extra_files ${path})
        string(APPEND entries "        <file alias=\"${alias}\">${path}</file>\n")
    endforeach()
    file(GLOB svg_sources CONFIGURE_DEPENDS ${source_dir}/*.svg)

    add_custom_command(OUTPUT ${pictures}
        COMMAND ${CMAKE_COMMAND} -E env ${FENNOW_SANITIZER_ENVIRONMENT}
                $<TARGET_FILE:fennow_artwork> ${ARG_MANIFEST} ${ARG_PALETTE} ${source_dir} ${build_dir}
        DEPENDS fennow_artwork ${ARG_MANIFEST} ${ARG_PALETTE} ${svg_sources}
        COMMENT "Rendering the pictures"
        VERBATIM)

    set(qrc ${build_dir}/artwork.qrc)
    file(CONFIGURE OUTPUT ${qrc} CONTENT
         "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/\">\n${entries}    </qresource>\n</RCC>\n")
    set(compiled ${CMAKE_CURRENT_BINARY_DIR}/qrc_artwork.cpp)
    add_custom_command(OUTPUT ${compiled}
        COMMAND Qt5::rcc --name artwork --output ${compiled} ${qrc}
        DEPENDS ${qrc} ${pictures} ${extra_files}
        COMMENT "Compiling the pictures and the style sheet"
        VERBATIM)
    set_source_files_properties(${compiled} PROPERTIES SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE ${compiled})
endfunction()
