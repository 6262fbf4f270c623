# The component as a library for other programs: `cmake --install` puts the
# static library, the public headers (the public objects and what they
# include) and an exported CMake package into the prefix, so that
#   find_package(odzip CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE odzip::component)
# works. Headers go below include/odzip and are included as
# "archive/tw_zip.h".
include(CMakePackageConfigHelpers)

set(OD_PUBLIC_HEADERS
    archive/tw_zip.h archive/tw_zip_entry.h archive/tw_multibyte.h archive/tw_string.h
    base/progress_event.h)
foreach(header IN LISTS OD_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/odzip/${folder})
endforeach()

set_target_properties(odcomponent PROPERTIES EXPORT_NAME component)
set(od_exported odcomponent od_bz2 od_7zip)
if(TARGET od_bz2_static)
  list(APPEND od_exported od_bz2_static)
endif()
install(TARGETS ${od_exported} EXPORT odzipTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/odzip)

set(od_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/odzip)
install(EXPORT odzipTargets NAMESPACE odzip:: DESTINATION ${od_cmake_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/odzipConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/odzipConfig.cmake INSTALL_DESTINATION ${od_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/odzipConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/odzipConfig.cmake ${CMAKE_BINARY_DIR}/odzipConfigVersion.cmake
        DESTINATION ${od_cmake_dir})
