# Build rules shared by every folder: warnings, sanitizers, and the helpers that
# make one library per module folder, the seven programs and the tests.

include_guard(GLOBAL)

# Our own code builds without a warning; Qt, Net-SNMP and GoogleTest headers
# come in as system headers and are not held to this.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wformat=2 -Werror)
# GCC 12 at -O3 (the Release build) warns of an overlapping memcpy inside
# libstdc++'s own `"text" + std::string` whose sizes it cannot know: a false
# alarm of that compiler, which would stop the build of every program.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(ORVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The sanitizers' settings for every test of the build: the programs, the
# fuzzers' corpus runs and the benchmarks' short runs included.
set(ORVANE_SANITIZER_ENVIRONMENT)
if(ORVANE_SANITIZE STREQUAL "thread")
  set(ORVANE_SANITIZER_ENVIRONMENT
      "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
elseif(ORVANE_SANITIZE STREQUAL "address")
  set(ORVANE_SANITIZER_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# A sanitizer build is for finding faults: line tables are all its reports
# need, and they take a fraction of the compile and link time of full debug
# information.
if(NOT ORVANE_SANITIZE STREQUAL "")
  add_compile_options(-g1)
endif()

# gold, which comes with binutils, links the hundreds of test programs in
# about half the time of the default linker, with the same rules for
# archives (a test's stand-in for a library function keeps the library's
# member out). With clang's sanitizer runtimes it warns at every link, so
# the fuzzing builds keep the default.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold ORVANE_HAVE_GOLD)
  if(ORVANE_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()

# Every test program carries the debug information of all it links; kept
# compressed, a build of the hundreds of test programs takes a fraction of the
# disk, and the sanitizers' symbolizer still reads it.
add_link_options(-Wl,--compress-debug-sections=zlib)

# A fuzzing build gives all code libFuzzer's coverage instrumentation; only
# the fuzz programs link its runtime (cmake/OrvaneFuzz.cmake).
if(ORVANE_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_BUILD_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # The gcc builds hold warnings as errors; clang's own further diagnostics
  # are shown here but do not stop a fuzzing build.
  add_compile_options(-Wno-error)
endif()

find_package(Threads REQUIRED)

# The seven editions, as program name and edition character.
set(ORVANE_EDITIONS R U S T C I A)
set(ORVANE_PROGRAM_R orvane-tsrouter)
set(ORVANE_PROGRAM_U orvane-dvbt2)
set(ORVANE_PROGRAM_S orvane-dvbs)
set(ORVANE_PROGRAM_T orvane-dvbt)
set(ORVANE_PROGRAM_C orvane-cable)
set(ORVANE_PROGRAM_I orvane-ip)
set(ORVANE_PROGRAM_A orvane-basic)

# orvane_compile_once(<source> <flags>)
# Every source of the build is compiled in one place, with one set of flags.
# The helpers that compile a source (orvane_module, orvane_objects,
# orvane_fixture, orvane_record_sources) record it here with the flags they give it: a second caller
# that names the same file with other flags stops the configure step, since
# it would otherwise be compiled twice, each program taking one of the two
# without a word. <flags> names the caller's settings, or the one library
# that compiles the file for all who link it.
function(orvane_compile_once source flags)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
             OUTPUT_VARIABLE path)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
  string(MAKE_C_IDENTIFIER "${relative}" key)
  get_property(first GLOBAL PROPERTY ORVANE_COMPILED_${key}_FLAGS)
  if("${first}" STREQUAL "")
    set_property(GLOBAL PROPERTY ORVANE_COMPILED_${key}_FLAGS "${flags}")
    set_property(GLOBAL PROPERTY ORVANE_COMPILED_${key}_CALLER "${CMAKE_CURRENT_LIST_FILE}")
  elseif(NOT first STREQUAL flags)
    get_property(caller GLOBAL PROPERTY ORVANE_COMPILED_${key}_CALLER)
    message(FATAL_ERROR
            "${relative} is compiled once, for ${caller} with\n  ${first}\n"
            "and ${CMAKE_CURRENT_LIST_FILE} asks for it with\n  ${flags}\n"
            "Code that several programs share is a library that they link: a module's "
            "library, or a fixture library (orvane_fixture) for the tests.")
  endif()
endfunction()

# orvane_record_sources(<target>)
# For a library or program made with add_library or add_executable outside
# the helpers (the records, the test support, the simulator's model, the
# benchmarks' shared code, the programs' main and edition units): records
# each of its sources as compiled by it (orvane_compile_once), so that a test
# that names one of them too stops the configure step as for a module's.
function(orvane_record_sources target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(owner "the program ${target}")
  else()
    set(owner "the library ${target}")
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(c|cc|cpp)$" AND NOT source MATCHES "^\\$<")
      orvane_compile_once(${source} "${owner}")
    endif()
  endforeach()
endfunction()

# orvane_module(<target> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# One library per module folder. Its headers are reachable only through the
# target, so a module can include only what it links: that is how the
# dependency rule platform <- instrument <- table <- analyzer <- engine <- shell
# is kept by the build rather than by habit.
function(orvane_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(ARG_SOURCES)
    foreach(source IN LISTS ARG_SOURCES)
      orvane_compile_once(${source} "the module ${target}")
    endforeach()
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # A module folder that holds no code yet still takes its place in the chain.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# orvane_objects(<out-var> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINITIONS ...])
# One object library per source file, made once in the whole build: a test
# or fuzz source that several programs link (one per edition) is compiled
# once and linked into each. <out-var> names the libraries for the programs
# to link. A source has one set of flags: a second caller that asks for it
# with other LIBS, INCLUDES or DEFINITIONS, or a module or fixture that
# compiles it too, stops the configure step (orvane_compile_once).
function(orvane_objects out)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES;DEFINITIONS" ${ARGN})
  set(flags "LIBS ${ARG_LIBS}; INCLUDES ${ARG_INCLUDES}; DEFINITIONS ${ARG_DEFINITIONS}")
  set(libraries)
  foreach(source IN LISTS ARG_SOURCES)
    orvane_compile_once(${source} "${flags}")
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
               OUTPUT_VARIABLE path)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    string(MAKE_C_IDENTIFIER "objects_${relative}" library)
    if(NOT TARGET ${library})
      add_library(${library} OBJECT ${path})
      target_link_libraries(${library} PUBLIC ${ARG_LIBS})
      target_include_directories(${library} PRIVATE ${ARG_INCLUDES})
      target_compile_definitions(${library} PRIVATE ${ARG_DEFINITIONS})
    endif()
    list(APPEND libraries ${library})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()
