# Install rules: libzorva with its public headers, mps_ZORVA and modtrans, a CMake package
# (find_package(ZORVA) gives the imported target ZORVA::zorva) and a pkg-config file (zorva.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORVA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zorva)
set(ZORVA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZORVA)

# The build tree uses the source directories; the installed tree uses include/zorva.
target_include_directories(libzorva INTERFACE $<INSTALL_INTERFACE:${ZORVA_INSTALL_INCLUDEDIR}>)
set_target_properties(libzorva PROPERTIES EXPORT_NAME zorva VERSION ${PROJECT_VERSION}
                                          SOVERSION ${PROJECT_VERSION_MAJOR})

# The programs find libzorva beside them in the installed tree.
foreach(prog mps_ZORVA modtrans)
  if(TARGET ${prog})
    set_target_properties(${prog} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(TARGETS libzorva EXPORT ZORVATargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(GLOB ZORVA_PUBLIC_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/core/lp/*.h ${CMAKE_CURRENT_SOURCE_DIR}/core/mip/*.h)
install(FILES ${ZORVA_PUBLIC_HEADERS} DESTINATION ${ZORVA_INSTALL_INCLUDEDIR})

install(EXPORT ZORVATargets NAMESPACE ZORVA:: DESTINATION ${ZORVA_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/ZORVAConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZORVAConfig.cmake INSTALL_DESTINATION ${ZORVA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZORVAConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZORVAConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ZORVAConfigVersion.cmake
  DESTINATION ${ZORVA_INSTALL_CMAKEDIR})

# pkg-config: the thread cap is part of the class layout, so its definition travels with the flags.
# The file finds its prefix from its own place, so the tree may be installed under any prefix.
set(ZORVA_PC_THREAD_CAP 48)
get_target_property(ZORVA_LIB_DEFS libzorva INTERFACE_COMPILE_DEFINITIONS)
foreach(def ${ZORVA_LIB_DEFS})
  if(def MATCHES "^ZORVA_THREAD_CAP=(.*)$")
    set(ZORVA_PC_THREAD_CAP ${CMAKE_MATCH_1})
  endif()
endforeach()
file(RELATIVE_PATH ZORVA_PC_PREFIX_REL /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZORVA_PC_PREFIX_REL "${ZORVA_PC_PREFIX_REL}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/zorva.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zorva.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zorva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
