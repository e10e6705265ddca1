# Fuzz targets: a libFuzzer entry point (LLVMFuzzerTestOneInput, and
# LLVMFuzzerInitialize if it needs one) in a source of its own under fuzz/.
#
# orvane_fuzz_target(<name> SOURCES ... [LIBS ...] [EDITIONS <chars>|ALL]
#                    [LINK_OPTIONS ...] CORPUS <folder>)
#   With ORVANE_BUILD_FUZZ (clang only): <name>_fuzz[_<edition>], the libFuzzer
#   program, e.g. `build/fuzz/fuzz/settings_load_fuzz_U fuzz/corpus/settings_load`.
#   With ORVANE_BUILD_TESTS: <name>_corpus[_<edition>], the same entry point
#   behind a small driver that runs every file of CORPUS, and of its
#   subfolder named after the edition ("U") if there is one, through it
#   once, as a test of the ordinary test run (label "fuzz-corpus").
# The corpus is kept in the repository: the files of CORPUS serve every
# edition, an edition's subfolder holds what fuzzing that edition found,
# merged with -merge=1 so that it stays small.

include_guard(GLOBAL)

function(orvane_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS;EDITIONS;LINK_OPTIONS" ${ARGN})
  # The entry point and the replay driver are compiled once for every
  # edition's program and for both kinds.
  orvane_objects(objects SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} orvane_include)
  orvane_objects(replay SOURCES ${PROJECT_SOURCE_DIR}/fuzz/CorpusReplay.cpp)
  if(ARG_EDITIONS STREQUAL "ALL")
    set(ARG_EDITIONS ${ORVANE_EDITIONS})
  endif()
  set(variants ${ARG_EDITIONS})
  if(NOT variants)
    set(variants NONE)
  endif()
  set(kinds)
  if(ORVANE_BUILD_FUZZ)
    list(APPEND kinds fuzz)
  endif()
  if(ORVANE_BUILD_TESTS)
    list(APPEND kinds corpus)
  endif()
  foreach(kind IN LISTS kinds)
    foreach(variant IN LISTS variants)
      if(variant STREQUAL "NONE")
        set(target ${name}_${kind})
        set(edition)
      else()
        set(target ${name}_${kind}_${variant})
        set(edition orvane_edition_${variant})
      endif()
      add_executable(${target})
      target_link_libraries(${target} PRIVATE ${objects} ${edition})
      if(kind STREQUAL "fuzz")
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
      else()
        target_link_libraries(${target} PRIVATE ${replay})
        set(corpus ${ARG_CORPUS})
        if(IS_DIRECTORY ${ARG_CORPUS}/${variant})
          list(APPEND corpus ${ARG_CORPUS}/${variant})
        endif()
        add_test(NAME ${target} COMMAND ${target} ${corpus})
        set(environment "ORVANE_TEST_BUILD_DIR=${PROJECT_BINARY_DIR}"
            ${ORVANE_SANITIZER_ENVIRONMENT})
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300
                             LABELS fuzz-corpus)
      endif()
      target_link_libraries(${target} PRIVATE ${ARG_LIBS})
      if(ARG_LINK_OPTIONS)
        target_link_options(${target} PRIVATE ${ARG_LINK_OPTIONS})
      endif()
    endforeach()
  endforeach()
endfunction()
