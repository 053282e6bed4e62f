# Run by cpack on the packages it made: the members of a .deb (debian-binary, control.tar, data.tar)
# carry the mode 0644 that dpkg-deb gives them, not what the builder's umask gave cpack's own copies of
# them, so that the umask does not show in a package.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(mode_file "${package}.member-mode")
  file(WRITE "${mode_file}" "100644  ")  # the header's field: eight characters, octal, space-padded
  file(SIZE "${package}" size)
  set(at 8)  # past "!<arch>\n"; each member is a 60-byte header, then its data padded to an even length
  while(at LESS size)
    file(READ "${package}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${at}")
    endif()
    math(EXPR mode_at "${at} + 40")
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
      INPUT_FILE "${mode_file}" COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()
