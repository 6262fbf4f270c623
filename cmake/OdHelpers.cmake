# Shared build helpers: warnings, layer folders, test programs.

function(od_warnings target)
  if(MSVC)
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                         -Wimplicit-fallthrough)
  if(OD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Each layer folder holds its sources, its tests (*_test.cpp) and its
# benchmarks (*_benchmark.cpp) side by side. Platform files end in _win32 or
# _posix and only the matching ones are built.
function(od_add_layer layer)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${layer})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB benchmarks CONFIGURE_DEPENDS ${dir}/*_benchmark.cpp)
  list(REMOVE_ITEM sources ${tests} ${benchmarks} "")
  od_filter_platform(sources)
  od_filter_platform(tests)
  if(sources)
    target_sources(odcomponent PRIVATE ${sources})
  endif()
  # The fuzz tree runs only the fuzz programs; the unit tests run elsewhere.
  if(tests AND NOT OD_FUZZ)
    od_add_gtest(${layer}_tests ${tests})
  endif()
  if(benchmarks AND OD_BENCHMARKS AND NOT CMAKE_CROSSCOMPILING AND TARGET benchmark::benchmark)
    add_executable(${layer}_benchmarks ${benchmarks})
    target_link_libraries(${layer}_benchmarks PRIVATE odcomponent benchmark::benchmark od_bench_refs)
    od_warnings(${layer}_benchmarks)
    add_dependencies(od_bench_programs ${layer}_benchmarks)
  endif()
endfunction()

function(od_filter_platform listvar)
  set(kept)
  foreach(f IN LISTS ${listvar})
    if(f MATCHES "_win32(_test)?\\.cpp$" AND NOT WIN32)
      continue()
    endif()
    if(f MATCHES "_posix(_test)?\\.cpp$" AND WIN32)
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${listvar} ${kept} PARENT_SCOPE)
endfunction()

# One test program per layer. It is registered with ctest as a single test so
# that under Wine each program starts once, not once per test case.
function(od_add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE odcomponent od_testsupport)
  od_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "OD_TESTDATA=${OD_TESTDATA_FOR_TARGET};OD_SHARED_FIXTURES_DEFAULT=${OD_SHARED_FIXTURES_FOR_TARGET}")
endfunction()
