# suite_googletest()
#   GoogleTest for the tests: the system's package, or, when building for another system
#   (Windows with mingw-w64), built from the sources Debian's googletest package ships
macro(suite_googletest)
  if(CMAKE_CROSSCOMPILING)
    set(SUITE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${SUITE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # its own code, not ours: built without our warnings-as-errors
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()

# Programs built for Windows and run under wine keep a wine prefix of their own in the
# build folder; the tests run through cmake/wine-run.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run)
endif()

# The seven programs of the suite.
set(SUITE_ALL_PROGRAMS quildar orvel zelm brennick morvane parlo tambrook)

# suite_builds_every_program(<var>): <var> is TRUE when this build makes all seven programs
function(suite_builds_every_program var)
  set(every TRUE)
  foreach(program ${SUITE_ALL_PROGRAMS})
    if(NOT program IN_LIST SUITE_PROGRAMS)
      set(every FALSE)
    endif()
  endforeach()
  set(${var} ${every} PARENT_SCOPE)
endfunction()

# suite_built_programs(<var>): the programs this build makes, joined by ","
function(suite_built_programs var)
  set(programs "")
  foreach(program ${SUITE_PROGRAMS})
    if(TARGET ${program})
      list(APPEND programs ${program})
    endif()
  endforeach()
  string(REPLACE ";" "," programs "${programs}")
  set(${var} "${programs}" PARENT_SCOPE)
endfunction()

# suite_program(<name> SOURCES ... MAIN main.cpp)
#   builds <name>_core (a static library from SOURCES) and the program <name>
function(suite_program name)
  cmake_parse_arguments(P "" "MAIN" "SOURCES" ${ARGN})
  add_library(${name}_core STATIC ${P_SOURCES})
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_core PUBLIC platform fidonet)
  add_executable(${name} ${P_MAIN})
  target_link_libraries(${name} PRIVATE ${name}_core)
  # The C++ runtime is linked in: a program starts in half the time (it runs once per
  # point, and its start-up weighs on every short run) and needs no libstdc++ of the node's.
  if(NOT WIN32 AND NOT SUITE_SANITIZE AND NOT SUITE_FUZZ)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION bin COMPONENT programs)
endfunction()

# suite_test(<target> SOURCES ... LIBS ... [PROGRAMS ...] [PARTS filter...])
#   a GoogleTest binary; tests find the built programs through support::program(), and PROGRAMS
#   are built before it. Under an emulator a binary is one test, or one test for each of the
#   PARTS (GoogleTest filters), which then may run side by side.
function(suite_test target)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROGRAMS;PARTS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
  if(T_PROGRAMS)
    add_dependencies(${target} ${T_PROGRAMS})
  endif()
  if(CMAKE_CROSSCOMPILING AND T_PARTS)
    set(part 0)
    foreach(filter IN LISTS T_PARTS)
      math(EXPR part "${part} + 1")
      add_test(NAME ${target}_${part} COMMAND ${target} --gtest_filter=${filter})
      set_tests_properties(${target}_${part} PROPERTIES TIMEOUT 1200)
    endforeach()
  elseif(CMAKE_CROSSCOMPILING)
    # under an emulator (wine) each start costs far more than a test: one test per binary
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 1200)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# suite_test_program(<name> SOURCES ... [LIBS ...] [FOR <test target>])
#   a small program that tests start, built beside the test binaries (before FOR's)
function(suite_test_program name)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(P "" "FOR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(P_FOR)
    add_dependencies(${P_FOR} ${name})
  endif()
endfunction()

# suite_fuzz(<target> SOURCES ... LIBS ... [SMOKE_SECONDS n])
#   a libFuzzer target, with a short smoke run in the test suite
function(suite_fuzz target)
  if(NOT SUITE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SMOKE_SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SMOKE_SECONDS)
    set(F_SMOKE_SECONDS 15)
  endif()
  add_executable(${target} ${F_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${target} PRIVATE ${F_LIBS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  # seeds live in fuzz/corpus/<target>/ when a target has any
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${target})
  if(NOT EXISTS ${corpus})
    set(corpus "")
  endif()
  set(work ${CMAKE_BINARY_DIR}/fuzz/work/${target})
  add_test(NAME ${target}_smoke
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:${target}> -max_total_time=${F_SMOKE_SECONDS} -timeout=10
                   -rss_limit_mb=1024 -print_final_stats=0 ${work} ${corpus})
  set_tests_properties(${target}_smoke PROPERTIES LABELS fuzz TIMEOUT 300)
  file(MAKE_DIRECTORY ${work})
endfunction()
