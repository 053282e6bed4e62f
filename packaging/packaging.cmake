# The .deb and .rpm packages (`cmake --build --preset release --target package`): the static agent in a
# folder of its own, where its state files live beside it, the manual page, and maintainer scripts that
# register, start, restart and remove the service through the agent's own command words.

set(DORVANE_PACKAGE_VERSION 0.1.0)
set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

# Debian wants compressed pages and changelog without a timestamp, so rebuilt packages are identical.
foreach(pair "dorvane.8|dorvane.8.gz" "changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(
    OUTPUT ${packaging_out}/${target}
    COMMAND gzip -9nc ${packaging_dir}/${source} > ${packaging_out}/${target}
    DEPENDS ${packaging_dir}/${source}
    VERBATIM)
  list(APPEND packaging_files ${packaging_out}/${target})
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${packaging_files})

# Only what these rules name goes into the packages; other executables of the build stay out.
install(TARGETS dorvane DESTINATION opt/dorvane COMPONENT agent)
install(FILES ${packaging_out}/dorvane.8.gz DESTINATION usr/share/man/man8 COMPONENT agent)
install(FILES ${packaging_out}/changelog.gz ${packaging_dir}/copyright
  DESTINATION usr/share/doc/dorvane COMPONENT agent)
install(FILES ${packaging_dir}/lintian-overrides DESTINATION usr/share/lintian/overrides
  RENAME dorvane COMPONENT deb)

# The maintainer scripts share their helpers, pasted in from one file.
file(READ ${packaging_dir}/scripts/common.sh DORVANE_SCRIPT_COMMON)
foreach(script deb/postinst deb/prerm deb/postrm rpm/post rpm/preun rpm/postun)
  configure_file(${packaging_dir}/scripts/${script}.in ${packaging_out}/${script}
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB RPM)
set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VERSION ${DORVANE_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "dorvane developers")
set(CPACK_PACKAGE_CONTACT "dorvane developers <dorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guest agent that provisions virtual machines from a CD-ROM record")
set(CPACK_PACKAGE_DESCRIPTION
  "dorvane runs inside a Linux virtual machine as the service dorvane. It reads
a provisioning record from a virtual CD-ROM and applies it once: static
addresses for up to two network interfaces, the password of root, the host
name and a disk preparation script. It registers itself with systemd,
Upstart, OpenRC or System V init.")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_INSTALL_CMAKE_PROJECTS
  ${PROJECT_BINARY_DIR} dorvane agent / ${PROJECT_BINARY_DIR} dorvane deb /)
set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/per-generator.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES OFF)  # the release link strips already

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${packaging_out}/deb/postinst ${packaging_out}/deb/prerm ${packaging_out}/deb/postrm)

set(CPACK_RPM_FILE_NAME dorvane-${DORVANE_PACKAGE_VERSION}.x86_64.rpm)
set(CPACK_RPM_PACKAGE_ARCHITECTURE x86_64)
set(CPACK_RPM_PACKAGE_LICENSE "see /usr/share/doc/dorvane/copyright")
set(CPACK_RPM_PACKAGE_GROUP "System Environment/Daemons")
set(CPACK_RPM_PACKAGE_AUTOREQ OFF)  # static: nothing to require but the shell of the scripts
set(CPACK_RPM_PACKAGE_REQUIRES_POST /bin/sh)
set(CPACK_RPM_PACKAGE_REQUIRES_PREUN /bin/sh)
set(CPACK_RPM_PACKAGE_REQUIRES_POSTUN /bin/sh)
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${packaging_out}/rpm/post)
set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE ${packaging_out}/rpm/preun)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${packaging_out}/rpm/postun)
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /opt /usr/share/man /usr/share/man/man8)
# The release link strips already; rpmbuild's own stripping would only change the agent's bytes.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none\n%define __os_install_post %{nil}")

include(CPack)
