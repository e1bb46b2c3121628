# Warnings for the project's own targets; third-party headers come in as
# system includes and stay quiet.
function(fennow_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
