# Writes the help of each command as the COMMANDS section of the manual page, in the form of
# help2man's --include files, so that the page shows every command's options as --help does.
# Run as: cmake -DPROGRAM=... -DOUTPUT=... -P CommandsSection.cmake
set(section "[COMMANDS]\n")
foreach(command encode decode info)
    execute_process(COMMAND "${PROGRAM}" ${command} --help
        OUTPUT_VARIABLE help RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} ${command} --help failed: ${result}")
    endif()
    # Shown as written: roff's escape character, and a line that starts with a control
    # character, are quoted.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND section ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE "${OUTPUT}" "${section}")
