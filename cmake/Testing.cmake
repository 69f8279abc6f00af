# One way to register a GoogleTest suite on every build.
#
# On the host each test becomes its own CTest entry (gtest_discover_tests).
# Under wine64 every process start costs seconds, so a suite is one CTest
# entry that runs the whole binary once.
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
else()
  find_package(GTest REQUIRED)
  add_library(orv_gtest ALIAS GTest::gtest)
  include(GoogleTest)
endif()

# orv_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(orv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orv_test_support orv_gtest)
  target_compile_definitions(${name} PRIVATE
    ORV_SHARED_DIR="${ORV_SHARED_DIR}"
    ORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
  else()
    # 77: every test of the run skipped (tests/support/test_main.cpp).
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
  endif()
endfunction()
