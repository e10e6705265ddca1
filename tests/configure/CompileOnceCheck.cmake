# Configures the project of compile-once/ once per case and checks that the
# configure step stops exactly when a source is named a second time with
# other flags, whichever helper names it.
#   cmake -DWORK=<folder> -DGENERATOR=<generator> -DCOMPILER=<c++> -P CompileOnceCheck.cmake

# first, second, what the configure step does
set(cases
    "test|test|configures"
    "test|test-other|stops"
    "fixture|test|stops"
    "test|fixture|stops"
    "fixture|fixture|stops"
    "module|test|stops"
    "test|module|stops"
    "fixture|linked|configures"
    "support|test-other|stops")

set(project ${CMAKE_CURRENT_LIST_DIR}/compile-once)
set(failed 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 first)
  list(GET fields 1 second)
  list(GET fields 2 expected)
  # One build folder for all cases: the compiler is looked at once.
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${WORK} -G ${GENERATOR}
                          -DCMAKE_CXX_COMPILER=${COMPILER}
                          -DORVANE_CMAKE_DIR=${CMAKE_CURRENT_LIST_DIR}/../../cmake
                          -DFIRST=${first} -DSECOND=${second}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "configures")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${first}, then ${second}: the configure step stopped\n${output}")
      set(failed 1)
    endif()
  else()
    # CMake folds a message's lines at its spaces.
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    if(first STREQUAL "support")
      set(shared "support/TempFolder.cpp")
      get_filename_component(first_list ${CMAKE_CURRENT_LIST_DIR}/../support/CMakeLists.txt
                             ABSOLUTE)
    else()
      set(shared "Shared.cpp")
      set(first_list ${project}/CMakeLists.txt)
    endif()
    string(FIND "${flat}" "${shared} is compiled once, for ${first_list}" first_named)
    string(FIND "${flat}" "and ${project}/second/CMakeLists.txt asks for it" second_named)
    if(status EQUAL 0 OR first_named EQUAL -1 OR second_named EQUAL -1)
      message(SEND_ERROR
              "${first}, then ${second}: the configure step did not stop on ${shared} "
              "(status ${status})\n${output}")
      set(failed 1)
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "a source named twice with other flags went unseen, "
                      "or one named alike was refused")
endif()
