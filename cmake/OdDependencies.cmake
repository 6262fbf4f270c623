# Installed dependencies: GoogleTest from the distribution's sources (built for
# both targets), libbzip2 (the distribution's library natively, its source
# package compiled for Windows), 7-Zip's public-domain LZMA and PPMd decoders
# (its source package compiled for both), Google Benchmark, zlib and
# libdeflate (as benchmark references only).

set(OD_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${OD_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Its own sources are not ours to fix: g++ 12 at -O3 warns on them.
foreach(target gtest gtest_main gmock gmock_main)
  if(TARGET ${target} AND NOT MSVC)
    target_compile_options(${target} PRIVATE -w)
  endif()
endforeach()

add_library(od_bz2 INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(OD_BZIP2_SOURCE_DIR ${CMAKE_SOURCE_DIR}/.deps/bzip2 CACHE PATH "libbzip2 sources (Debian source package)")
  if(NOT EXISTS ${OD_BZIP2_SOURCE_DIR}/bzlib.h)
    message(FATAL_ERROR "libbzip2 sources not found in ${OD_BZIP2_SOURCE_DIR}; run scripts/setup.sh")
  endif()
  add_library(od_bz2_static STATIC
    ${OD_BZIP2_SOURCE_DIR}/blocksort.c ${OD_BZIP2_SOURCE_DIR}/huffman.c
    ${OD_BZIP2_SOURCE_DIR}/crctable.c ${OD_BZIP2_SOURCE_DIR}/randtable.c
    ${OD_BZIP2_SOURCE_DIR}/compress.c ${OD_BZIP2_SOURCE_DIR}/decompress.c
    ${OD_BZIP2_SOURCE_DIR}/bzlib.c ${CMAKE_SOURCE_DIR}/codec/bzip2_internal_error.c)
  target_include_directories(od_bz2_static SYSTEM PUBLIC $<BUILD_INTERFACE:${OD_BZIP2_SOURCE_DIR}>)
  target_compile_definitions(od_bz2_static PRIVATE BZ_NO_STDIO)
  target_link_libraries(od_bz2 INTERFACE od_bz2_static)
else()
  find_package(BZip2 REQUIRED)
  target_link_libraries(od_bz2 INTERFACE BZip2::BZip2)
endif()

# zlib: the reference engine of the decoder benchmarks and, in native builds,
# of the decoder tests.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(ZLIB QUIET)
endif()

add_library(od_bench_refs INTERFACE)
if(NOT CMAKE_CROSSCOMPILING AND OD_BENCHMARKS)
  find_package(benchmark QUIET)
  find_library(OD_LIBDEFLATE deflate)
  if(ZLIB_FOUND)
    target_link_libraries(od_bench_refs INTERFACE ZLIB::ZLIB)
  endif()
  if(OD_LIBDEFLATE)
    target_link_libraries(od_bench_refs INTERFACE ${OD_LIBDEFLATE})
  endif()
endif()

if(OD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OD_FUZZ)
  # Everything is instrumented for coverage; only the fuzz programs link the
  # libFuzzer driver.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The LZMA and PPMd (variant I) decoders of 7-Zip's C library, compiled as
# they come (after the sanitizer options, so that those builds check them
# too). Freeze restoration (method 2) is compiled in: the library leaves it
# out by default because of a rare incompatibility between revisions of the
# format; an entry that meets it fails its CRC-32 instead.
set(OD_7ZIP_SOURCE_DIR ${CMAKE_SOURCE_DIR}/.deps/7zip/C CACHE PATH "7-Zip C sources (Debian source package)")
if(NOT EXISTS ${OD_7ZIP_SOURCE_DIR}/LzmaDec.c)
  message(FATAL_ERROR "7-Zip sources not found in ${OD_7ZIP_SOURCE_DIR}; run scripts/setup.sh")
endif()
add_library(od_7zip STATIC
  ${OD_7ZIP_SOURCE_DIR}/LzmaDec.c ${OD_7ZIP_SOURCE_DIR}/Ppmd8.c ${OD_7ZIP_SOURCE_DIR}/Ppmd8Dec.c)
target_include_directories(od_7zip SYSTEM PUBLIC $<BUILD_INTERFACE:${OD_7ZIP_SOURCE_DIR}>)
target_compile_definitions(od_7zip PUBLIC $<BUILD_INTERFACE:PPMD8_FREEZE_SUPPORT>)

# Where the test programs find their data: the fixtures made by real tools at
# build time, and the project's shared fixtures beside the checkout.
set(OD_TESTDATA_DIR ${CMAKE_BINARY_DIR}/testdata)
get_filename_component(OD_SHARED_FIXTURES_DIR ${CMAKE_SOURCE_DIR}/../shared/fixtures ABSOLUTE)
if(CMAKE_CROSSCOMPILING)
  # Wine maps the Linux root to drive Z:.
  set(OD_TESTDATA_FOR_TARGET "Z:${OD_TESTDATA_DIR}")
  set(OD_SHARED_FIXTURES_FOR_TARGET "Z:${OD_SHARED_FIXTURES_DIR}")
else()
  set(OD_TESTDATA_FOR_TARGET "${OD_TESTDATA_DIR}")
  set(OD_SHARED_FIXTURES_FOR_TARGET "${OD_SHARED_FIXTURES_DIR}")
endif()

add_library(od_testsupport STATIC ${CMAKE_SOURCE_DIR}/testsupport/test_support.cpp)
target_include_directories(od_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(od_testsupport PUBLIC gtest_main gmock)

# The fixtures made by real tools, rebuilt when the script changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${OD_TESTDATA_DIR}/.stamp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/testsupport/make_fixtures.py ${OD_TESTDATA_DIR}
          ${OD_SHARED_FIXTURES_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/testsupport/make_fixtures.py
  COMMENT "Making test archives with zip, 7z and python")
add_custom_target(od_testdata DEPENDS ${OD_TESTDATA_DIR}/.stamp)
add_dependencies(od_testsupport od_testdata)
