# Run by cpack after it made the archive (CPACK_POST_BUILD_SCRIPTS): packs the archive's entries
# again so that the archive is the same whoever builds it, and whenever. cpack takes each entry's
# owner from the builder, its time from the install, and gzip's header from the clock; here every
# entry is owned by root, dated at SOURCE_DATE_EPOCH, with permissions that no umask changes, in
# the order of their names.
#
# SOURCE_DATE_EPOCH is the environment's, otherwise the time of the commit the source is at, or,
# in a tree from `git archive`, which dates every file at its commit, the time of CMakeLists.txt.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C ${CPACK_TALVIKA_SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR epoch STREQUAL "")
        file(TIMESTAMP ${CPACK_TALVIKA_SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
    endif()
endif()

foreach(archive ${CPACK_PACKAGE_FILES})
    set(entries ${archive}.entries)
    file(REMOVE_RECURSE ${entries})
    file(MAKE_DIRECTORY ${entries})
    execute_process(COMMAND tar -xzf ${archive} -C ${entries} COMMAND_ERROR_IS_FATAL ANY)
    # The archive has no folder around its entries, and no entry for the folder it unpacks into.
    file(GLOB names RELATIVE ${entries} ${entries}/*)
    list(SORT names)
    execute_process(
        COMMAND tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
            --mtime=@${epoch} --mode=u+rwX,go=rX -C ${entries} ${names}
        COMMAND gzip -9 --no-name
        OUTPUT_FILE ${archive}
        COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${entries})
endforeach()
