# Installs the build tree into a scratch prefix, builds the consumer project
# against it and checks what the consumer prints.
#   cmake -D BUILD_DIR=... -D CONSUMER_SOURCE=... -D WORK_DIR=... -D CXX_COMPILER=...
#         -D BUILD_TYPE=... -D SANITIZE=ON|OFF -D VERSION=<project version> -P consumer_test.cmake

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(program evtmotif evtmotif_lite evtmotif_catalog)
  if(NOT EXISTS ${prefix}/bin/${program})
    message(FATAL_ERROR "program ${program} was not installed")
  endif()
endforeach()

set(flags)
if(SANITIZE)
  # The installed libraries carry the sanitizer runtime's references.
  set(flags -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)

# a-b 1, b-c 2, a-b 3, c-d 4, delta_t 2: each event alone (4); a-b a-b (1212);
# a-b b-c, b-c b-a, b-c c-d (1223, three); a-b b-c b-a (122312).
set(expected "Initializing temporal network...Network initialized: 4 nodes and 4 events
12\t4
1212\t1
1223\t3
122312\t1
total 9
header ${VERSION} package ${VERSION}
")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "consumer printed:\n${output}\nexpected:\n${expected}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
