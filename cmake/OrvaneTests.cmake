# The helpers of the tests' build: one GoogleTest program per test, and the
# fixture libraries that tests share.

include_guard(GLOBAL)

# orvane_test(<name> SOURCES ... [LIBS ...] [EDITIONS <chars>|ALL] [ENVIRONMENT ...]
#             [TIMEOUT <s>] [DEFINITIONS ...])
# One GoogleTest program per test. With EDITIONS it is linked once per
# edition, each time with that program's own edition unit, so every edition's
# branches are tested as built; the test reads EDITION like the programs do,
# and ctest tells it (ORVANE_TEST_EDITION) which edition it was linked for.
# Each source is compiled once however many editions link it
# (orvane_objects); DEFINITIONS are for the test's own sources.
# What several tests share is a fixture (orvane_fixture), named in LIBS.
function(orvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;EDITIONS;ENVIRONMENT;DEFINITIONS"
                        ${ARGN})
  if(ARG_EDITIONS STREQUAL "ALL")
    set(ARG_EDITIONS ${ORVANE_EDITIONS})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(variants ${ARG_EDITIONS})
  if(NOT variants)
    set(variants NONE)
  endif()
  orvane_objects(objects SOURCES ${ARG_SOURCES}
                 LIBS ${ARG_LIBS} orvane_test_support GTest::gtest GTest::gmock
                 DEFINITIONS ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ${ARG_DEFINITIONS})
  foreach(variant IN LISTS variants)
    set(environment)
    if(variant STREQUAL "NONE")
      set(target ${name})
      add_executable(${target})
    else()
      set(target ${name}_${variant})
      add_executable(${target})
      target_link_libraries(${target} PRIVATE orvane_edition_${variant})
      set(environment "ORVANE_TEST_EDITION=${variant}"
          "ORVANE_TEST_PROGRAM=${ORVANE_PROGRAM_${variant}}")
    endif()
    target_link_libraries(${target} PRIVATE ${objects} ${ARG_LIBS} orvane_test_support
                          GTest::gtest_main GTest::gmock)
    add_test(NAME ${target} COMMAND ${target})
    # The recovery's autostart entries of a test land in the build folder,
    # never in the desktop session of whoever runs the tests.
    list(APPEND environment "ORVANE_TEST_BUILD_DIR=${PROJECT_BINARY_DIR}"
         "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/xdg-config" ${ARG_ENVIRONMENT}
         ${ORVANE_SANITIZER_ENVIRONMENT})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${ARG_TIMEOUT})
  endforeach()
endfunction()

# orvane_test_starts_program(<name> <edition>...)
# For a test of orvane_test that starts its edition's program as the build
# makes it: the program is built before the test, and the test finds it at
# ORVANE_PROGRAM_PATH.
function(orvane_test_starts_program name)
  foreach(edition IN LISTS ARGN)
    set(program ${ORVANE_PROGRAM_${edition}})
    set_property(TEST ${name}_${edition} APPEND PROPERTY ENVIRONMENT
                 "ORVANE_PROGRAM_PATH=$<TARGET_FILE:${program}>")
    add_dependencies(${name}_${edition} ${program})
  endforeach()
endfunction()

# orvane_fixture(<name> SOURCES ... [LIBS ...])
# Code that several tests share, in the folder of the tests it was made for:
# the library orvane_fixture_<name>, which a test or another fixture names in
# its LIBS. Its sources are compiled once with its own LIBS, and only here: a
# test or another fixture that names one of them too stops the configure step
# (orvane_compile_once). Whatever links it, directly or through another
# fixture, gets its folder on the include path and its objects on the link
# line. Objects rather than an archive, so that a
# stand-in for a library's function always wins over the library's own.
function(orvane_fixture name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(fixture orvane_fixture_${name})
  set(libraries ${ARG_LIBS} orvane_test_support GTest::gtest GTest::gmock)
  foreach(source IN LISTS ARG_SOURCES)
    orvane_compile_once(${source} "the fixture ${fixture}")
  endforeach()
  add_library(${fixture}_objects OBJECT ${ARG_SOURCES})
  target_include_directories(${fixture}_objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${fixture}_objects PRIVATE
                             ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${fixture}_objects PUBLIC ${libraries})
  add_library(${fixture} INTERFACE)
  target_include_directories(${fixture} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${fixture} INTERFACE $<TARGET_OBJECTS:${fixture}_objects> ${libraries})
endfunction()
