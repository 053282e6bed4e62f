# Read by cpack once per generator: lintian's override file (the component deb) belongs to the .deb
# alone, so other generators install the component agent only.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  list(SUBLIST CPACK_INSTALL_CMAKE_PROJECTS 0 4 CPACK_INSTALL_CMAKE_PROJECTS)
endif()
