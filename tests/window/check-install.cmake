# Installs the build into a fresh folder and checks that it is a portable program folder: both
# programs, the icon and the desktop entry side by side, the manual page under share/man/man1,
# and programs that carry no RPATH.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P check-install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

file(GLOB names RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT names)
set(expected share talvika talvika-cli talvika.desktop talvika.png)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "The program folder holds \"${names}\", not \"${expected}\"")
endif()

if(NOT EXISTS "${PREFIX}/share/man/man1/talvika-cli.1")
    message(FATAL_ERROR "The program folder has no share/man/man1/talvika-cli.1")
endif()

foreach(program talvika talvika-cli)
    file(READ_ELF "${PREFIX}/${program}" RPATH rpath RUNPATH runpath)
    if(rpath OR runpath)
        message(FATAL_ERROR "${program} carries the RPATH \"${rpath}${runpath}\"")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
