# The Windows zip, included by Package.cmake in a Windows build. Only what an operator on
# Windows uses goes in (the components "programs" and "windows"): the .exe files, the
# manual pages rendered to text, the README, the sample node and demo.cmd.

# the manual pages as text (UTF-8, CRLF), rendered by groff at build time
find_program(SUITE_GROFF groff REQUIRED)
set(manual_dir ${CMAKE_BINARY_DIR}/manuals)
file(GLOB manual_pages ${PROJECT_SOURCE_DIR}/docs/man/man*/*.[0-9])
set(manual_texts "")
foreach(page ${manual_pages})
  get_filename_component(stem ${page} NAME_WE)
  set(text ${manual_dir}/${stem}.txt)
  add_custom_command(
    OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${manual_dir}
    COMMAND sh -c "\"$0\" -k -man -Tutf8 -P-cbou \"$1\" | sed 's/$/\\r/' > \"$2\""
            ${SUITE_GROFF} ${page} ${text}
    DEPENDS ${page}
    COMMENT "Rendering ${stem} as text"
    VERBATIM)
  list(APPEND manual_texts ${text})
endforeach()
add_custom_target(manual_texts ALL DEPENDS ${manual_texts})
install(FILES ${manual_texts} DESTINATION doc COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION doc RENAME README.txt
        COMPONENT windows)
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/windows.md)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/windows.md DESTINATION doc RENAME windows.txt
          COMPONENT windows)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/node/ DESTINATION examples/node
        COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/examples/windows/demo.cmd DESTINATION . COMPONENT windows)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${SUITE_VERSION})
set(CPACK_PACKAGE_VENDOR "the point suite's developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "take on a new point of a FidoNet node: number, passwords, and the products' files")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${SUITE_VERSION}-win64)
set(CPACK_GENERATOR "ZIP")
set(CPACK_STRIP_FILES ON)
# one zip of the two components; the manual pages' own install (share/man) stays out
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL programs windows)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
include(CPack)

# the zip made, unpacked and its demo run under wine
if(SUITE_TESTS AND CMAKE_CROSSCOMPILING)
  add_test(NAME windows_zip
           COMMAND ${PROJECT_SOURCE_DIR}/examples/windows/check_zip.sh ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR}/cmake/wine-run)
  set_tests_properties(windows_zip PROPERTIES TIMEOUT 600)
endif()
