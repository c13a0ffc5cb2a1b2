# `cmake --install` lays out a prefix others can build on:
#   bin/aseflatten                     the tool; share/man/man1/aseflatten.1 its manual
#   lib/aseflatten/<library>.so        the library, a private plug-in found relative to bin/
#   lib/lib{asefile,flatten,korro_host}.a and include/korro/...  the reader, the flattener
#                                      and the production host, to embed the library
#   lib/cmake/korro/                   find_package(korro CONFIG): korro::host, korro::asefile,
#                                      korro::flatten, korro::aseflatten, korro::plugin and
#                                      korro_add_sprites()
#   lib/pkgconfig/korro.pc             the same libraries for pkg-config
#   share/doc/korro/                   licence, README, changelog, docs/
include(CMakePackageConfigHelpers)

set(KORRO_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/aseflatten)
set(KORRO_INCLUDE_INSTALL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/korro)
set(KORRO_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/korro)

install(TARGETS korro_shared LIBRARY DESTINATION ${KORRO_PLUGIN_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")

# Headers keep the paths they are included by in this tree ("host/Embedding.h",
# "flatten/Export.h", ...) under include/korro/. Of the library only its public folder is
# installed (lib/include/korro/: the records and the protocol's tables, included as
# "korro/Records.h"), which lands there too. Of the others, each library's public headers
# below and what they include from this tree: nothing a caller cannot reach.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/lib/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(KORRO_PUBLIC_HEADERS host/Embedding.h)
if(TARGET flatten)
  list(APPEND KORRO_PUBLIC_HEADERS asefile/ReadAseFile.h flatten/Export.h flatten/render/FlattenFrame.h
       flatten/png/Png.h flatten/plan/LayerSelection.h)
endif()

# The headers of this tree that `headers` include, directly or not (roots: the repository
# for host/, tools/ for the rest; korro/... is installed whole).
function(korro_included_headers out)
  set(pending ${ARGN})
  set(found)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    list(APPEND found ${header})
    if(header MATCHES "^host/")
      set(path ${PROJECT_SOURCE_DIR}/${header})
    else()
      set(path ${PROJECT_SOURCE_DIR}/tools/${header})
    endif()
    file(STRINGS ${path} lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included ${line})
      if(NOT included MATCHES "^korro/")
        list(APPEND pending ${included})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
korro_included_headers(KORRO_INSTALLED_HEADERS ${KORRO_PUBLIC_HEADERS})
foreach(header IN LISTS KORRO_INSTALLED_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  if(header MATCHES "^host/")
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${KORRO_INCLUDE_INSTALL_DIR}/${folder})
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/tools/${header} DESTINATION ${KORRO_INCLUDE_INSTALL_DIR}/${folder})
  endif()
endforeach()

# The project's own static libraries a target builds on, each after everything that needs
# it (the static link order): what is exported and what the .pc file lists.
function(korro_collect_static_libraries name)
  get_property(found GLOBAL PROPERTY KORRO_STATIC_LIBRARIES)
  if(name IN_LIST found OR NOT TARGET ${name})
    return()
  endif()
  get_target_property(type ${name} TYPE)
  get_target_property(imported ${name} IMPORTED)
  if(NOT type STREQUAL "STATIC_LIBRARY" OR imported)
    return()
  endif()
  get_target_property(links ${name} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    korro_collect_static_libraries(${link})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KORRO_STATIC_LIBRARIES ${name})
endfunction()

if(TARGET flatten)
  korro_collect_static_libraries(flatten)
else()
  korro_collect_static_libraries(korro_host)
endif()
get_property(KORRO_EXPORTED GLOBAL PROPERTY KORRO_STATIC_LIBRARIES)
list(REVERSE KORRO_EXPORTED)
list(TRANSFORM KORRO_EXPORTED PREPEND -l OUTPUT_VARIABLE KORRO_PC_LIBS)
list(JOIN KORRO_PC_LIBS " " KORRO_PC_LIBS)
install(TARGETS ${KORRO_EXPORTED} EXPORT korroTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${KORRO_INCLUDE_INSTALL_DIR})
install(EXPORT korroTargets NAMESPACE korro:: DESTINATION ${KORRO_CMAKE_INSTALL_DIR})
# The tool apart, so that a project without compilers can import it without the libraries'
# dependencies.
if(TARGET aseflatten)
  install(TARGETS aseflatten EXPORT korroToolTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(EXPORT korroToolTargets NAMESPACE korro:: DESTINATION ${KORRO_CMAKE_INSTALL_DIR})
endif()

get_target_property(KORRO_PLUGIN_NAME korro_shared OUTPUT_NAME)
get_target_property(KORRO_PLUGIN_SUFFIX korro_shared SUFFIX)
set(KORRO_PLUGIN_FILE_NAME ${KORRO_PLUGIN_NAME}${KORRO_PLUGIN_SUFFIX})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/korroConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/korroConfig.cmake
                              INSTALL_DESTINATION ${KORRO_CMAKE_INSTALL_DIR}
                              PATH_VARS KORRO_PLUGIN_INSTALL_DIR)
# 0.x: a minor version may change the interfaces.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/korroConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/korroConfig.cmake ${PROJECT_BINARY_DIR}/korroConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/KorroSprites.cmake ${CMAKE_CURRENT_LIST_DIR}/KorroSpriteStep.cmake
        DESTINATION ${KORRO_CMAKE_INSTALL_DIR})

# Relocatable: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH KORRO_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/korro.pc.in ${PROJECT_BINARY_DIR}/korro.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/korro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The manual page, made from `aseflatten --help` and `--version` at build time.
if(TARGET aseflatten)
  find_program(KORRO_HELP2MAN help2man)
  if(KORRO_HELP2MAN)
    set(KORRO_MAN_PAGE ${PROJECT_BINARY_DIR}/aseflatten.1)
    add_custom_command(OUTPUT ${KORRO_MAN_PAGE}
                       COMMAND ${KORRO_HELP2MAN} --no-info --no-discard-stderr
                               --name "flatten .aseprite files into PNG images and sprite sheets"
                               --include ${CMAKE_CURRENT_LIST_DIR}/aseflatten.h2m
                               --output ${KORRO_MAN_PAGE} $<TARGET_FILE:aseflatten>
                       DEPENDS aseflatten ${CMAKE_CURRENT_LIST_DIR}/aseflatten.h2m COMMENT "Writing the aseflatten manual page" VERBATIM)
    add_custom_target(manpage ALL DEPENDS ${KORRO_MAN_PAGE})
    install(FILES ${KORRO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "help2man not found: no manual page for aseflatten")
  endif()
endif()
