# What an install and the packages hold besides the programs and the manual pages: the
# references and the sample node under share/doc/pointsuite. `cpack -G DEB` in a build
# folder makes the Debian package.
#
# On Windows the package is a zip (`cpack -G ZIP` in a Windows build folder, or
# `cmake --workflow --preset windows-release`): the programs in bin\ (nodegen among
# them), the manual pages as text in doc\, the sample node in examples\node\ and
# demo.cmd, which runs the road of two points on a copy of it.
include(GNUInstallDirs)
set(SUITE_VERSION 1.0.0)
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsZip.cmake)
  return()
endif()
set(SUITE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
install(FILES README.md DESTINATION ${SUITE_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${SUITE_DOC_DIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE PATTERN "tests" EXCLUDE)
install(DIRECTORY examples/node/ DESTINATION ${SUITE_DOC_DIR}/examples/node)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${SUITE_VERSION})
set(CPACK_PACKAGE_VENDOR "the point suite's developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "take on a new point of a FidoNet node: number, passwords, and the products' files")
set(CPACK_PACKAGE_CONTACT "sysop@localhost")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the point suite's developers <sysop@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${PROJECT_NAME})
set(CPACK_GENERATOR "DEB")
include(CPack)
