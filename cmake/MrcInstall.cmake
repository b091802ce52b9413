# Install rules: the shared library (with its SONAME link and the development link), the public
# header under include/mrc/, mrchost, the CMake package (find_package(mrcreader) gives the
# imported target mrcreader::mrcreader) and the pkg-config file mrcreader.pc.
include(CMakePackageConfigHelpers)

set(MRC_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/mrcreader")

# On Windows the DLL goes to bin/ (beside mrchost.exe, which loads it from its own directory)
# and its import library libmrcreader.dll.a to lib/.
install(TARGETS mrcreader EXPORT mrcreaderTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/mrc/mrc_reader.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mrc COMPONENT Development)
if(TARGET mrchost)
  install(TARGETS mrchost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT mrcreaderTargets NAMESPACE mrcreader:: DESTINATION ${MRC_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mrcreaderConfig.cmake.in
  ${PROJECT_BINARY_DIR}/mrcreaderConfig.cmake INSTALL_DESTINATION ${MRC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mrcreaderConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mrcreaderConfig.cmake
  ${PROJECT_BINARY_DIR}/mrcreaderConfigVersion.cmake
  DESTINATION ${MRC_CMAKE_DIR} COMPONENT Development)

# The .pc file finds its prefix from where it lies, so `cmake --install --prefix` elsewhere
# still gives right paths.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(MRC_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH MRC_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" MRC_PC_UP "${MRC_PC_UP}")
  set(MRC_PC_PREFIX "\${pcfiledir}/${MRC_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(MRC_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(MRC_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/mrcreader.pc.in ${PROJECT_BINARY_DIR}/mrcreader.pc
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mrcreader.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)
