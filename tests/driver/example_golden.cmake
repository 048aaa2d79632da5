# The shipped example control file run as a user runs it (from examples/, the
# prompt answered with Enter), its output table and console transcript
# compared byte for byte with the expected ones in tests/data/driver/example/.
#   cmake -DPROGRAM=<kestrelshake> -DSOURCE_DIR=<project root> -P example_golden.cmake
# With -DREGENERATE=ON it writes the expected files instead (after a change that
# is meant to change the example's output; check the new values before committing):
#   cmake -DPROGRAM=build/kestrelshake -DSOURCE_DIR=. -DREGENERATE=ON -P tests/driver/example_golden.cmake

get_filename_component(PROGRAM "${PROGRAM}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
set(expected_dir "${SOURCE_DIR}/tests/data/driver/example")
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
# The example names ../data/...: the scratch tree has the layout of the project.
file(MAKE_DIRECTORY "${scratch}/examples")
file(COPY "${SOURCE_DIR}/examples/kestrelshake.ctl" DESTINATION "${scratch}/examples")
file(CREATE_LINK "${SOURCE_DIR}/data" "${scratch}/data" SYMBOLIC)
file(WRITE "${scratch}/answer.txt" "\n")
execute_process(COMMAND "${PROGRAM}" INPUT_FILE "${scratch}/answer.txt"
                WORKING_DIRECTORY "${scratch}/examples"
                OUTPUT_FILE "${scratch}/console.txt" RESULT_VARIABLE status)
if(NOT EXISTS "${scratch}/examples/kestrelshake.out")
  file(REMOVE_RECURSE "${scratch}")
  message(FATAL_ERROR "${PROGRAM} wrote no table (${status})")
endif()

if(REGENERATE)
  file(COPY "${scratch}/console.txt" "${scratch}/examples/kestrelshake.out"
       DESTINATION "${expected_dir}")
  file(REMOVE_RECURSE "${scratch}")
  message(STATUS "wrote ${expected_dir}/kestrelshake.out and console.txt (exit status ${status})")
  return()
endif()

set(failures "")
if(NOT status EQUAL 0)
  string(APPEND failures "exit status ${status}, expected 0\n")
endif()
foreach(pair "kestrelshake.out;examples/kestrelshake.out" "console.txt;console.txt")
  list(GET pair 0 expected)
  list(GET pair 1 actual)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${expected_dir}/${expected}"
                          "${scratch}/${actual}" RESULT_VARIABLE differs)
  if(differs)
    execute_process(COMMAND diff "${expected_dir}/${expected}" "${scratch}/${actual}"
                    OUTPUT_VARIABLE difference)
    string(APPEND failures "${expected} differs from the expected one:\n${difference}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${scratch}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
