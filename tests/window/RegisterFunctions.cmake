# Registers each test function of a Qt Test program as a ctest entry of its own, named
# PREFIX.function, so that a failure names its function and ctest runs them side by side. Runs
# after each build of the program, which asks the program itself for its functions, so that a new
# function gets its entry without a change here.
#   -D PROGRAM=path of the test program  -D PREFIX=name prefix  -D OUTPUT=the ctest file to write
#   -D ENVIRONMENT=the entries' environment, a CMake list
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} -functions
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} -functions failed (${status}): ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
        set(function ${CMAKE_MATCH_1})
        string(APPEND script "add_test([=[${PREFIX}.${function}]=] [=[${PROGRAM}]=] [=[${function}]=])\n")
        string(APPEND script "set_tests_properties([=[${PREFIX}.${function}]=] PROPERTIES ENVIRONMENT [=[${ENVIRONMENT}]=])\n")
        math(EXPR count "${count} + 1")
    endif()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} -functions listed no test function")
endif()
file(WRITE ${OUTPUT} "${script}")
