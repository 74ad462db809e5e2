# cmake -DBUILD_DIR=<build> -DCONFIG=<config> -DPREFIX=<scratch prefix>
#       [-DSUFFIX=.exe] [-DEMULATOR=<runner>] -P check_install.cmake
#
# An install puts nodegen into bin/ beside the programs, where an operator finds it, and
# the installed one runs (on Windows nodegen.exe, run through the emulator, wine).

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                        --config "${CONFIG}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ends with ${rc}:\n${out}${err}")
endif()
if(NOT EXISTS "${PREFIX}/bin/nodegen${SUFFIX}")
  message(FATAL_ERROR "bin/nodegen${SUFFIX} is not installed")
endif()
execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/nodegen${SUFFIX}" --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "nodegen show")
  message(FATAL_ERROR "the installed nodegen --help ends with ${rc}:\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
