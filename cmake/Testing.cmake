# One way to register a GoogleTest suite on every build.
#
# On the host each test becomes its own CTest entry (gtest_discover_tests).
# Under wine64 every process start costs seconds, so a suite is one CTest
# entry that runs the whole binary once.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
if(NOT ORV_TESTS)
  return()
endif()
enable_testing()
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  add_library(orv_gtest ALIAS gtest)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Thread-safe, GoogleTest keeps its per-thread data (SCOPED_TRACE's
    # stack, the result reporter) in slots that a watcher thread of its own
    # frees; under the emulated 32-bit Wine that second thread dies or
    # hangs the test program. The 32-bit tests make their assertions on one
    # thread, so they do without.
    target_compile_definitions(gtest PUBLIC GTEST_IS_THREADSAFE=0)
    target_compile_options(gtest PRIVATE -include
      ${CMAKE_SOURCE_DIR}/tests/support/gtest_one_thread.h)
  endif()
else()
  find_package(GTest REQUIRED)
  add_library(orv_gtest ALIAS GTest::gtest)
  include(GoogleTest)
endif()

# orv_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(orv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(ORV_ONE_TEST_PROGRAM)
    # Built on demand only: its sources run inside the one program.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} orv_test_support orv_gtest)
  target_compile_definitions(${name} PRIVATE
    ORV_SHARED_DIR="${ORV_SHARED_DIR}"
    ORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ORV_ONE_TEST_PROGRAM)
    return()
  elseif(CMAKE_CROSSCOMPILING)
    # Each test's verdict, for ./test's counts: the suite is one entry.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1
             --gtest_output=xml:Z:${CMAKE_BINARY_DIR}/gtest-reports/${name}.xml)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
  else()
    # 77: every test of the run skipped (tests/support/test_main.cpp).
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
  endif()
endfunction()
