# The installed library: libparvel (static, or shared with
# BUILD_SHARED_LIBS) made of the objects of every subsystem but the command
# line, the public headers of include/parvel/, a CMake package
# (find_package(parvel) gives parvel::parvel) and a pkg-config file.
#
# Only include/ is part of the installed interface: the sources' headers
# have generic names (solver/solver.h, platform/error.h) that would clash
# with other projects', so consumers see parvel/ipasir.h and parvel/parvel.h
# alone. A project that adds parvel with add_subdirectory links the same
# parvel::parvel.

set(parvel_library_subsystems platform solver formats maxsat explain bf api)
set(parvel_library_objects "")
foreach(sub ${parvel_library_subsystems})
  list(APPEND parvel_library_objects $<TARGET_OBJECTS:parvel_${sub}_objects>)
endforeach()

add_library(parvel_library ${parvel_library_objects})
add_library(parvel::parvel ALIAS parvel_library)
set_target_properties(parvel_library PROPERTIES
  OUTPUT_NAME parvel
  EXPORT_NAME parvel
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(parvel_library PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(parvel_library PUBLIC cxx_std_20)
# A shared library exports the public interface alone (PARVEL_API in the
# headers, every other symbol compiled hidden), and the version script
# keeps the standard library's template instances local too.
get_target_property(parvel_library_type parvel_library TYPE)
if(parvel_library_type STREQUAL "SHARED_LIBRARY")
  set(parvel_version_script ${PROJECT_SOURCE_DIR}/cmake/libparvel.map)
  target_link_options(parvel_library PRIVATE "LINKER:--version-script=${parvel_version_script}")
  set_target_properties(parvel_library PROPERTIES LINK_DEPENDS ${parvel_version_script})
endif()
list(REMOVE_DUPLICATES parvel_external_libs)
target_link_libraries(parvel_library PUBLIC ${parvel_external_libs})

install(TARGETS parvel_library EXPORT parvelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/parvel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The package. Its config finds what the library links (a static
# consumer links those too): each imported target the subsystems link
# names the package that defines it.
set(parvel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/parvel)
set(parvel_find_dependencies "")
set(parvel_pc_requires "")
set(parvel_pc_libs "")
foreach(dep ${parvel_external_libs})
  if(dep STREQUAL "Threads::Threads")
    string(APPEND parvel_find_dependencies "find_dependency(Threads)\n")
    list(APPEND parvel_pc_libs -pthread)
  elseif(dep STREQUAL "ZLIB::ZLIB")
    string(APPEND parvel_find_dependencies "find_dependency(ZLIB)\n")
    list(APPEND parvel_pc_requires zlib)
  elseif(dep STREQUAL "LibLZMA::LibLZMA")
    string(APPEND parvel_find_dependencies "find_dependency(LibLZMA)\n")
    list(APPEND parvel_pc_requires liblzma)
  elseif(dep STREQUAL "BZip2::BZip2")
    # Debian's libbz2 ships no pkg-config file.
    string(APPEND parvel_find_dependencies "find_dependency(BZip2)\n")
    list(APPEND parvel_pc_libs -lbz2)
  else()
    message(FATAL_ERROR "the installed package does not know how to find ${dep}: add it to cmake/library.cmake")
  endif()
endforeach()

install(EXPORT parvelTargets NAMESPACE parvel:: FILE parvel-targets.cmake DESTINATION ${parvel_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/parvel-config.cmake.in
  ${PROJECT_BINARY_DIR}/parvel-config.cmake INSTALL_DESTINATION ${parvel_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/parvel-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/parvel-config.cmake ${PROJECT_BINARY_DIR}/parvel-config-version.cmake
  DESTINATION ${parvel_cmake_dir})

# pkg-config: a C program needs the C++ runtime too when it links the
# static library, so `pkg-config --static --libs parvel` lists it.
list(JOIN parvel_pc_requires " " PARVEL_PC_REQUIRES_PRIVATE)
list(APPEND parvel_pc_libs -lstdc++ -lm)
list(JOIN parvel_pc_libs " " PARVEL_PC_LIBS_PRIVATE)
file(RELATIVE_PATH PARVEL_PC_PREFIX_FROM_PCDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" PARVEL_PC_PREFIX_FROM_PCDIR "${PARVEL_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/parvel.pc.in ${PROJECT_BINARY_DIR}/parvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/parvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
