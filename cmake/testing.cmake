include(GoogleTest)

# orvessa_add_test(<name> LABEL unit|gl|e2e SOURCES ... LIBS ...)
# One GoogleTest program; each of its cases becomes a CTest test with the label.
function(orvessa_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # In a sanitizer build the leak checker leaves the system libraries' lifelong caches
  # alone (fontconfig under Pango, GObject, D-Bus), as it does for the program.
  if(ORVESSA_SANITIZE)
    target_link_libraries(${name} PRIVATE orv_lsan_suppressions)
  endif()
  # Shared test helpers: #include "support/byte_builder.h" and the like.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ORVESSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ORVESSA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # An end-to-end case runs an X server and the program, each drawing on several
  # software-GL threads: counting it as two processors keeps ctest -jN from starving
  # the timings these cases wait on.
  set(cost 1)
  if(T_LABEL STREQUAL "e2e")
    set(cost 2)
  endif()
  # The device's GL checks abort on the first GL error (platform/d3d9/debug_layer.h).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS ${T_LABEL} PROCESSORS ${cost} ENVIRONMENT ORVESSA_GL_CHECKS=fatal
                       DISCOVERY_TIMEOUT 60)
endfunction()

# orvessa_add_bench(<name> SOURCES ... LIBS ...)
function(orvessa_add_bench name)
  if(NOT ORVESSA_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  # Each run once with the fewest iterations (label bench; bench/support/brief_run.h),
  # so that a bench that no longer starts, aborts or reports an error fails the tests.
  # Its figures are not checked.
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0)
  set_tests_properties(${name} PROPERTIES LABELS bench FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
                       ENVIRONMENT ORVESSA_BENCH_BRIEF=1)
endfunction()

# orvessa_add_fuzzer(<name> SOURCES ... LIBS ... [CORPUS dir]): only in the fuzz build;
# fuzz/CMakeLists.txt writes the list of targets that scripts/test runs.
function(orvessa_add_fuzzer name)
  if(NOT ORVESSA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(F_CORPUS)
    get_filename_component(F_CORPUS ${F_CORPUS} ABSOLUTE)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVESSA_FUZZERS "$<TARGET_FILE:${name}> ${F_CORPUS}")
  set_property(GLOBAL APPEND PROPERTY ORVESSA_FUZZER_TARGETS ${name})
endfunction()
