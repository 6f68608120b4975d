# Shows the built manual page with `man -l`, as a user would read it, and checks that it has the
# commands with their options, the exit statuses and the examples.
# Run as: cmake -DPAGE=... -P check-manual.cmake
execute_process(COMMAND man -l "${PAGE}" OUTPUT_VARIABLE shown ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "man -l ${PAGE} failed (${result}): ${errors}")
endif()
foreach(expected "talvika-cli - hide a text in the pixels of a BMP picture"
        "talvika-cli encode [OPTIONS] [TEXTFILE]" "--from PICTURE" "--to FILE"
        "talvika-cli decode [OPTIONS] [FILE]" "talvika-cli info [OPTIONS] [FILE]" "Exit status:"
        "2      wrong usage" "EXAMPLES" "$ talvika-cli decode secret.bmp > letter-again.txt")
    string(FIND "${shown}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The manual page does not show \"${expected}\":\n${shown}")
    endif()
endforeach()
