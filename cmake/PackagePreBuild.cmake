# Run by CPack in the staging tree of the packages, before they are built:
# the programs are stripped as Debian's own tools strip them (the debugging
# sections and the compiler's notes go), and the man pages are compressed
# reproducibly, as Debian keeps them.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_SAMPLE_STRIP} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/share/man/man*/*.[0-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND ${CPACK_SAMPLE_GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
