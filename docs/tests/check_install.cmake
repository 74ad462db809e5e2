# cmake -DBUILD_DIR=<build> -DCONFIG=<config> -DPREFIX=<scratch prefix> -DMAN_DIR=<docs/man>
#       -DPROGRAMS=<a,b,...> -P check_install.cmake
#
# Installs the build into a scratch prefix and checks that every program is in bin/ as
# built and runnable, and every manual page is in share/man/man<n>/ as written, each
# program with its own page.

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                        --config "${CONFIG}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ends with ${rc}:\n${out}${err}")
endif()

set(faults "")
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program ${programs})
  set(installed "${PREFIX}/bin/${program}")
  if(NOT EXISTS "${installed}")
    string(APPEND faults "bin/${program} is missing\n")
  else()
    execute_process(COMMAND test -x "${installed}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      string(APPEND faults "bin/${program} is not executable\n")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${installed}"
                            "${BUILD_DIR}/bin/${program}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      string(APPEND faults "bin/${program} differs from the one built\n")
    endif()
  endif()
  if(NOT EXISTS "${MAN_DIR}/man1/${program}.1")
    string(APPEND faults "${program} has no manual page docs/man/man1/${program}.1\n")
  endif()
endforeach()

file(GLOB_RECURSE pages RELATIVE "${MAN_DIR}" "${MAN_DIR}/man*/*")
if(pages STREQUAL "")
  string(APPEND faults "no manual pages in ${MAN_DIR}\n")
endif()
foreach(page ${pages})
  set(installed "${PREFIX}/share/man/${page}")
  if(NOT EXISTS "${installed}")
    string(APPEND faults "share/man/${page} is missing\n")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${installed}" "${MAN_DIR}/${page}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      string(APPEND faults "share/man/${page} differs from docs/man/${page}\n")
    endif()
  endif()
endforeach()

if(NOT faults STREQUAL "")
  message(FATAL_ERROR "install into ${PREFIX}:\n${faults}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
