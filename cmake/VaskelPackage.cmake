# VaskelPackage.cmake: the engine's outside libraries, linked from the one list in
# VaskelDependencies.cmake, and what `cmake --install` puts into a prefix: the static libraries
# vaskel and vaskel_platform, vaskel.h, the CMake package (find_package(Vaskel) ->
# Vaskel::vaskel) and the pkg-config file (vaskel.pc).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VASKEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vaskel)
set(VASKEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vaskel)
# Programs include "vaskel.h" from here once installed (in the build, from engine/).
target_include_directories(vaskel INTERFACE $<INSTALL_INTERFACE:${VASKEL_INSTALL_INCLUDEDIR}>)

# The build's reading of the list: find, link privately, and note the pkg-config names.
set(VASKEL_PC_REQUIRES "")
set(VASKEL_PC_LIBS "")
set(VASKEL_LISTED_DEPENDENCIES "")
macro(vaskel_dependency library target)
  cmake_parse_arguments(_vaskel_dependency "" "PKG_CONFIG;FIND;PKG_CHECK" "" ${ARGN})
  if(_vaskel_dependency_FIND)
    find_package(${_vaskel_dependency_FIND} REQUIRED)
  elseif(_vaskel_dependency_PKG_CHECK AND NOT TARGET PkgConfig::${_vaskel_dependency_PKG_CHECK})
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(${_vaskel_dependency_PKG_CHECK} REQUIRED IMPORTED_TARGET
                      ${_vaskel_dependency_PKG_CONFIG})
  endif()
  target_link_libraries(${library} PRIVATE ${target})
  list(APPEND VASKEL_LISTED_DEPENDENCIES "${library}:${target}")
  if(_vaskel_dependency_PKG_CONFIG MATCHES "^-")
    list(APPEND VASKEL_PC_LIBS ${_vaskel_dependency_PKG_CONFIG})
  else()
    list(APPEND VASKEL_PC_REQUIRES ${_vaskel_dependency_PKG_CONFIG})
  endif()
endmacro()
include(${CMAKE_CURRENT_LIST_DIR}/VaskelDependencies.cmake)

# A library linked to the engine outside the list would be missing from the installed package
# (its imported target unknown to find_package(Vaskel), its flags absent from vaskel.pc):
# checked once every target_link_libraries of this directory has run.
function(vaskel_check_dependencies_listed)
  foreach(library vaskel vaskel_platform)
    get_target_property(linked ${library} LINK_LIBRARIES)
    foreach(item IN LISTS linked)
      if(item STREQUAL "vaskel_platform" OR item MATCHES "^\\$<")
        continue()
      endif()
      if(NOT "${library}:${item}" IN_LIST VASKEL_LISTED_DEPENDENCIES)
        message(FATAL_ERROR "${library} links ${item}, which cmake/VaskelDependencies.cmake "
                            "does not list: add it there (one line) instead of linking it "
                            "directly, so that the installed package carries it too.")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vaskel_check_dependencies_listed)

# ---------------------------------------------------------------------------
# Installation.
install(TARGETS vaskel vaskel_platform EXPORT VaskelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/engine/vaskel.h DESTINATION ${VASKEL_INSTALL_INCLUDEDIR})
install(EXPORT VaskelTargets NAMESPACE Vaskel:: DESTINATION ${VASKEL_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VaskelConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/VaskelConfig.cmake
                              INSTALL_DESTINATION ${VASKEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VaskelConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VaskelConfig.cmake ${CMAKE_BINARY_DIR}/VaskelConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/VaskelDependencies.cmake
        DESTINATION ${VASKEL_INSTALL_CMAKEDIR})

# The .pc file finds its prefix from its own place, so the installed tree can be moved.
# Vaskel exists only as static libraries, so every library it links is needed by every program
# that links it: they are Requires and Libs, and a plain `pkg-config --libs vaskel` links.
file(RELATIVE_PATH VASKEL_PC_PREFIX_FROM_PCDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VASKEL_PC_PREFIX_FROM_PCDIR "${VASKEL_PC_PREFIX_FROM_PCDIR}")
list(REMOVE_DUPLICATES VASKEL_PC_REQUIRES)
list(REMOVE_DUPLICATES VASKEL_PC_LIBS)
list(JOIN VASKEL_PC_REQUIRES " " VASKEL_PC_REQUIRES)
list(JOIN VASKEL_PC_LIBS " " VASKEL_PC_LIBS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vaskel.pc.in ${CMAKE_BINARY_DIR}/vaskel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vaskel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
