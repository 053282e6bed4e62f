# Run by cpack on the staged files, before each generator packs them: every file, folder and link gets
# the packages' time, so that neither when the sources were checked out nor when they were built
# shows in a package (rpmbuild would only bring later times down to it).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  if(staged)
    execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${staged}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
