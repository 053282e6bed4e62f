# The .deb and .rpm packages (`cmake --build --preset release --target package`, or the preset
# release-arm64 for 64-bit Arm). Two of each:
#   dorvane         the static agent in a folder of its own, where its state files live beside it, the
#                   manual page, and maintainer scripts that register, start, restart and remove the
#                   service through the agent's own command words;
#   dorvane-medium  the operators' tool, linked against the distribution's libisofs and depending on it
#                   through the packaging system's own reading of the executable, with its manual page.

set(DORVANE_PACKAGE_VERSION 0.1.0)
set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out}/medium)

# Debian's and Red Hat's names for the processor the build is for.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(DORVANE_DEB_ARCHITECTURE amd64)
  set(DORVANE_RPM_ARCHITECTURE x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(DORVANE_DEB_ARCHITECTURE arm64)
  set(DORVANE_RPM_ARCHITECTURE aarch64)
else()
  message(FATAL_ERROR "no packages for the processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# Debian wants compressed pages and changelog without a timestamp, so rebuilt packages are identical.
foreach(pair "dorvane.8|dorvane.8.gz" "changelog|changelog.gz" "medium/dorvane-medium.1|medium/dorvane-medium.1.gz"
    "medium/changelog|medium/changelog.gz")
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
  RENAME dorvane COMPONENT agent_lintian)
if(TARGET dorvane-medium)
  install(TARGETS dorvane-medium DESTINATION usr/bin COMPONENT medium)
  install(FILES ${packaging_out}/medium/dorvane-medium.1.gz DESTINATION usr/share/man/man1 COMPONENT medium)
  install(FILES ${packaging_out}/medium/changelog.gz ${packaging_dir}/medium/copyright
    DESTINATION usr/share/doc/dorvane-medium COMPONENT medium)
endif()

# The maintainer scripts share their helpers, pasted in from one file.
file(READ ${packaging_dir}/scripts/common.sh DORVANE_SCRIPT_COMMON)
foreach(script deb/postinst deb/prerm deb/postrm rpm/post rpm/preun rpm/postun)
  configure_file(${packaging_dir}/scripts/${script}.in ${packaging_out}/${script}
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endforeach()

set(agent_summary "guest agent that provisions virtual machines from a CD-ROM record")
set(agent_description
  "dorvane runs inside a Linux virtual machine as the service dorvane. It reads
a provisioning record from a virtual CD-ROM and applies it once: static
addresses for up to two network interfaces, the password of root, the host
name and a disk preparation script. It registers itself with systemd,
Upstart, OpenRC or System V init.")
set(medium_summary "makes, checks and previews provisioning media for the dorvane agent")
set(medium_description
  "dorvane-medium is the operators' tool for the media of the dorvane guest
agent. It checks a provisioning record field by field with the agent's own
decoding, previews every file the agent would write and every command it
would run on a given distribution, and writes an ISO 9660 image holding the
record for a virtual machine's CD-ROM drive.")

set(CPACK_GENERATOR DEB RPM)
set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VERSION ${DORVANE_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "dorvane developers")
set(CPACK_PACKAGE_CONTACT "dorvane developers <dorvane@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/per-generator.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES OFF)  # the release link strips already
# The packages' times come from the last commit (see per-generator.cmake), whose folder cpack asks.
set(CPACK_DORVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${packaging_dir}/pre-build.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${packaging_dir}/post-build.cmake)

# One package per group: the agent with lintian's override file (a component of its own, which only the
# .deb takes), and the tool.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL agent agent_lintian)
set(CPACK_COMPONENT_AGENT_GROUP agent)
set(CPACK_COMPONENT_AGENT_LINTIAN_GROUP agent)
if(TARGET dorvane-medium)
  list(APPEND CPACK_COMPONENTS_ALL medium)
  set(CPACK_COMPONENT_MEDIUM_GROUP medium)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DORVANE_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_AGENT_PACKAGE_NAME dorvane)
set(CPACK_DEBIAN_AGENT_DESCRIPTION "${agent_summary}\n${agent_description}")
set(CPACK_DEBIAN_AGENT_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_AGENT_PACKAGE_CONTROL_EXTRA
  ${packaging_out}/deb/postinst ${packaging_out}/deb/prerm ${packaging_out}/deb/postrm)
set(CPACK_DEBIAN_MEDIUM_PACKAGE_NAME dorvane-medium)
set(CPACK_DEBIAN_MEDIUM_DESCRIPTION "${medium_summary}\n${medium_description}")
set(CPACK_DEBIAN_MEDIUM_PACKAGE_SHLIBDEPS ON)  # dpkg-shlibdeps names libisofs6, libc6, libstdc++6

set(CPACK_RPM_PACKAGE_ARCHITECTURE ${DORVANE_RPM_ARCHITECTURE})
set(CPACK_RPM_PACKAGE_LICENSE "see /usr/share/doc/%{name}/copyright")
set(CPACK_RPM_AGENT_PACKAGE_NAME dorvane)
set(CPACK_RPM_AGENT_FILE_NAME dorvane-${DORVANE_PACKAGE_VERSION}.${DORVANE_RPM_ARCHITECTURE}.rpm)
set(CPACK_RPM_AGENT_PACKAGE_SUMMARY "${agent_summary}")
set(CPACK_RPM_AGENT_PACKAGE_DESCRIPTION "${agent_description}")
set(CPACK_RPM_AGENT_PACKAGE_GROUP "System Environment/Daemons")
set(CPACK_RPM_AGENT_PACKAGE_AUTOREQ OFF)  # static: nothing to require but the shell of the scripts
set(CPACK_RPM_AGENT_PACKAGE_REQUIRES_POST /bin/sh)
set(CPACK_RPM_AGENT_PACKAGE_REQUIRES_PREUN /bin/sh)
set(CPACK_RPM_AGENT_PACKAGE_REQUIRES_POSTUN /bin/sh)
set(CPACK_RPM_AGENT_POST_INSTALL_SCRIPT_FILE ${packaging_out}/rpm/post)
set(CPACK_RPM_AGENT_PRE_UNINSTALL_SCRIPT_FILE ${packaging_out}/rpm/preun)
set(CPACK_RPM_AGENT_POST_UNINSTALL_SCRIPT_FILE ${packaging_out}/rpm/postun)
set(CPACK_RPM_MEDIUM_PACKAGE_NAME dorvane-medium)
set(CPACK_RPM_MEDIUM_FILE_NAME dorvane-medium-${DORVANE_PACKAGE_VERSION}.${DORVANE_RPM_ARCHITECTURE}.rpm)
set(CPACK_RPM_MEDIUM_PACKAGE_SUMMARY "${medium_summary}")
set(CPACK_RPM_MEDIUM_PACKAGE_DESCRIPTION "${medium_description}")
set(CPACK_RPM_MEDIUM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_MEDIUM_PACKAGE_AUTOREQ ON)  # rpmbuild reads the libraries it needs from the executable
set(CPACK_RPM_MEDIUM_PACKAGE_AUTOPROV OFF)  # it offers none
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /opt /usr/share/man /usr/share/man/man1 /usr/share/man/man8)
# The release link strips already; rpmbuild's own stripping would only change the executables' bytes.
# Nothing of this machine goes into the header: the build time is the packages' time and the build host
# a fixed word.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none
%define __os_install_post %{nil}
%define _buildhost dorvane
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")

include(CPack)
