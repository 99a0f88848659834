# Helpers that keep each module's build description to one line.
#
#   quillmere_module(NAME [RECURSE] [DEPS targets...])
#     builds src/NAME/*.cpp (with RECURSE, also those of its subfolders) into the static library
#     qm_NAME (header-only when there are none).
#   quillmere_test(NAME [LIBS targets...])
#     builds tests/NAME/*.cpp into test_NAME and registers its cases with CTest.
#   quillmere_bench(NAME SOURCES... [LIBS targets...])
#   quillmere_embed(TARGET FILE NS NAME)
#     compiles the bytes of FILE into TARGET as the array NS::NAME (with NS::NAME_size).

set(QUILLMERE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-missing-field-initializers)

function(quillmere_module name)
  cmake_parse_arguments(M "RECURSE" "" "DEPS" ${ARGN})
  if(M_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(srcs)
    add_library(qm_${name} STATIC ${srcs})
    target_include_directories(qm_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(qm_${name} PRIVATE ${QUILLMERE_WARNINGS})
    target_link_libraries(qm_${name} PUBLIC ${M_DEPS} Threads::Threads)
  else()
    add_library(qm_${name} INTERFACE)
    target_include_directories(qm_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qm_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# GoogleTest and the standard headers every test uses, parsed once for all test programs.
# In the debug (sanitizer) build the test files themselves are not optimised: most of their
# compile time goes to optimising long test bodies, while the code they test keeps its flags.
set(QUILLMERE_TEST_OPT $<$<CONFIG:Debug>:-O0>)

function(quillmere_test_pch)
  add_library(qm_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/pch.cpp)
  target_include_directories(qm_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(qm_test_pch PRIVATE ${QUILLMERE_WARNINGS} ${QUILLMERE_TEST_OPT})
  target_compile_definitions(qm_test_pch PRIVATE QUILLMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             QUILLMERE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(qm_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(qm_test_pch PRIVATE <gtest/gtest.h> <string> <vector> <thread> <filesystem>
                            <fstream> <optional> <functional> <chrono> <cmath> <algorithm>)
  # The application's tests also share the application's own header, which every one of their
  # files includes and which takes seconds to parse.
  add_library(qm_app_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/pch.cpp)
  target_include_directories(qm_app_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(qm_app_test_pch PRIVATE ${QUILLMERE_WARNINGS} ${QUILLMERE_TEST_OPT})
  target_compile_definitions(qm_app_test_pch PRIVATE QUILLMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             QUILLMERE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(qm_app_test_pch PRIVATE qm_app GTest::gtest)
  target_precompile_headers(qm_app_test_pch PRIVATE <gtest/gtest.h> <string> <vector> <thread> <filesystem>
                            <fstream> <optional> <functional> <chrono> <cmath> <algorithm>
                            [["app/core/app.hpp"]] [["support/app_access.hpp"]])
endfunction()

function(quillmere_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()  # a test folder still being written
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(test_${name} PRIVATE ${QUILLMERE_WARNINGS} ${QUILLMERE_TEST_OPT})
  target_compile_definitions(test_${name} PRIVATE QUILLMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             QUILLMERE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(T_LIBS)
    list(GET T_LIBS 0 first_lib)
  endif()
  if(first_lib STREQUAL "qm_app")
    target_precompile_headers(test_${name} REUSE_FROM qm_app_test_pch)
  else()
    target_precompile_headers(test_${name} REUSE_FROM qm_test_pch)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

function(quillmere_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(bench_${name} PRIVATE ${QUILLMERE_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

function(quillmere_embed target file ns name)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${name}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DNS=${ns} -DNAME=${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
