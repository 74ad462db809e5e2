# suite_program(<name> SOURCES ... MAIN main.cpp)
#   builds <name>_core (a static library from SOURCES) and the program <name>
function(suite_program name)
  cmake_parse_arguments(P "" "MAIN" "SOURCES" ${ARGN})
  add_library(${name}_core STATIC ${P_SOURCES})
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_core PUBLIC platform)
  add_executable(${name} ${P_MAIN})
  target_link_libraries(${name} PRIVATE ${name}_core)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# suite_test(<target> SOURCES ... LIBS ... [PROGRAMS ...])
#   a GoogleTest binary; tests find the built programs through support::program(), and PROGRAMS
#   are built before it
function(suite_test target)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
  add_dependencies(${target} faultinject ${T_PROGRAMS})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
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
