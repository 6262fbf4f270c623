# Installs a finished build tree into a fresh prefix, builds the consumer
# project against that prefix alone and runs it on an archive.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DARCHIVE=... -DGENERATOR=... -P run.cmake
foreach(var BUILD_DIR WORK_DIR ARCHIVE GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run.cmake needs -D${var}=...")
  endif()
endforeach()

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed include/odzip/archive/tw_zip.h lib/cmake/odzip/odzipConfig.cmake bin/odzip)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
# Nothing but the public objects and what they include.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/odzip ${prefix}/include/odzip/*)
list(SORT headers)
set(expected archive/tw_multibyte.h archive/tw_string.h archive/tw_zip.h archive/tw_zip_entry.h base/progress_event.h)
if(NOT headers STREQUAL expected)
  message(FATAL_ERROR "installed headers: ${headers}\nexpected: ${expected}")
endif()

get_filename_component(source ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
step(${CMAKE_COMMAND} -S ${source} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
     -DCMAKE_PREFIX_PATH=${prefix})
step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
step(${WORK_DIR}/build/odzip_consumer ${ARCHIVE} ${WORK_DIR}/out)
message("${step_output}")
if(NOT step_output MATCHES " 0 failed")
  message(FATAL_ERROR "the consumer did not extract every entry")
endif()
