# Install rules: libzorva with its public headers, mps_ZORVA and modtrans, a CMake package
# (find_package(ZORVA) gives the imported target ZORVA::zorva) and a pkg-config file (zorva.pc).
# The target installables builds everything that is installed; the Python modules add themselves
# to the list of installed targets (python/CMakeLists.txt).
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
    set_property(GLOBAL APPEND PROPERTY ZORVA_INSTALLED_TARGETS ${prog})
  endif()
endforeach()
set_property(GLOBAL APPEND PROPERTY ZORVA_INSTALLED_TARGETS libzorva)

get_property(ZORVA_INSTALLED_TARGETS GLOBAL PROPERTY ZORVA_INSTALLED_TARGETS)
add_custom_target(installables)
add_dependencies(installables ${ZORVA_INSTALLED_TARGETS})
# The list of built files that the first install rule (CMakeLists.txt) checks. It is appended to
# what the caller of the install script may have set already (cmake -DZORVA_INSTALL_FILES=... -P
# cmake_install.cmake), which lets a test show that a missing file stops the installation.
set(ZORVA_INSTALLED_FILES "")
foreach(target ${ZORVA_INSTALLED_TARGETS})
  string(APPEND ZORVA_INSTALLED_FILES " \"$<TARGET_FILE:${target}>\"")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/installCheck.cmake CONTENT
  "list(APPEND ZORVA_INSTALL_FILES${ZORVA_INSTALLED_FILES})\nset(ZORVA_BUILD_DIR \"${CMAKE_BINARY_DIR}\")\ninclude(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/requireBuilt.cmake\")\n")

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
# The prefix in the file is the absolute installation prefix, written when the tree is installed
# (cmake --install --prefix P may name another prefix than the configuration did): a prefix derived
# from the file's own place would be relative when PKG_CONFIG_PATH is, and so would the run path
# that the flags give a program, which then finds libzorva only from the folder it was built in.
set(ZORVA_PC_THREAD_CAP 48)
get_target_property(ZORVA_LIB_DEFS libzorva INTERFACE_COMPILE_DEFINITIONS)
foreach(def ${ZORVA_LIB_DEFS})
  if(def MATCHES "^ZORVA_THREAD_CAP=(.*)$")
    set(ZORVA_PC_THREAD_CAP ${CMAKE_MATCH_1})
  endif()
endforeach()
set(ZORVA_PC_PREFIX "@ZORVA_PC_PREFIX@")   # kept for the install step below
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/zorva.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/zorva.pc.in @ONLY)
install(CODE "
  get_filename_component(ZORVA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/zorva.pc.in\" \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/zorva.pc\" @ONLY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/zorva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
