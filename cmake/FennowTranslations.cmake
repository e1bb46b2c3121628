# Translation files: Qt's lupdate reads the texts from the sources into .ts
# files, lrelease compiles those into the .qm files the program loads.

# lupdate reads catalogue records (makeTranslatableText calls) as translate()
# calls; every run of lupdate over the sources needs these options.
set(FENNOW_LUPDATE_OPTIONS
    -tr-function-alias translate+=makeTranslatableText
    -locations none)

# fennow_compile_translation(<ts file> <qm file>)
# Compiles one .ts file at build time. A target in the calling directory must
# depend on the .qm file.
function(fennow_compile_translation ts qm)
    get_filename_component(folder ${qm} DIRECTORY)
    add_custom_command(OUTPUT ${qm}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND Qt5::lrelease -silent ${ts} -qm ${qm}
        DEPENDS ${ts}
        COMMENT "Compiling translation ${qm}"
        VERBATIM)
endfunction()
