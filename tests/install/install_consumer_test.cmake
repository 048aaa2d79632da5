# Installs the built tree into a scratch prefix, builds the consumer program
# against the installed package and runs it.
#   cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DCXX=... -DCXX_FLAGS=... -P install_consumer_test.cmake

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE "${scratch}")
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(prefix "${scratch}/prefix")
run_step("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
run_step("configure" ${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${scratch}/build"
         "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run_step("build" ${CMAKE_COMMAND} --build "${scratch}/build")
run_step("run" "${scratch}/build/consumer")
file(REMOVE_RECURSE "${scratch}")

# The expected values are independent published ones (BA08 verification table:
# Y 2.16E-02 g, total sigma of a specified mechanism 5.64E-01).
set(expected "refused: ******* FILE no-such-directory/BA08_COEFS.TXTDOES NOT EXIST ******* \nY 2.16E-02 Sig_TM 5.64E-01\n")
if(NOT step_output STREQUAL expected)
  message(FATAL_ERROR "consumer printed:\n${step_output}\nexpected:\n${expected}")
endif()
