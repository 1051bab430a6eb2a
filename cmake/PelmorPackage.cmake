# The download for modders: a ZIP with PelmorUI.exe, Pelmor.dll and pelmor.exe (32-bit, as
# the window program expects them side by side), x64/ with the 64-bit pelmor.exe (no 2 GiB
# ceiling for build scripts) and the 64-bit Pelmor.dll (for 64-bit hosts), the README and
# the licence: `cmake --build --preset win32 --target package`, after the win64 preset is
# built (PELMOR_WIN64_BIN names its bin folder). The runtimes are linked statically
# (PelmorPlatform.cmake), so every file runs on a clean Windows as it is.
# On other systems: the install tree of PelmorInstall.cmake as a .tar.gz and a .deb.
#
# Run as a script (cmake -P) this file checks a built ZIP instead: it unpacks it into an
# empty folder and converts a sample there with each unpacked program under Wine, 32-bit
# and 64-bit, each in its own prefix.

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var BUILD_DIR SOURCE_DIR WINE_RUN WINEPREFIX WINEPREFIX64 WIN64_BIN)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "PelmorPackage.cmake: ${var} is not set")
    endif()
  endforeach()
  include(${BUILD_DIR}/CPackConfig.cmake)
  set(work ${BUILD_DIR}/package-check)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/out ${work}/unpacked)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${work}/out
                  WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "cpack failed:\n${log}")
  endif()
  set(zip ${work}/out/${CPACK_PACKAGE_FILE_NAME}.zip)
  if(NOT EXISTS ${zip})
    message(FATAL_ERROR "no ${zip}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${work}/unpacked)
  set(top ${work}/unpacked/${CPACK_PACKAGE_FILE_NAME})
  file(GLOB_RECURSE listed RELATIVE ${top} ${top}/*)
  list(SORT listed)
  set(expected LICENSE Pelmor.dll PelmorUI.exe README.md pelmor.exe)
  if(WIN64_BIN)
    list(APPEND expected x64/Pelmor.dll x64/pelmor.exe)
  endif()
  list(SORT expected)
  if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "the package holds:\n  ${listed}\nexpected:\n  ${expected}")
  endif()

  # Each program converts as it lies unpacked, with nothing beside it, and all make the same
  # texture. The window program is given the document's full path from its own folder; the
  # command, run in the document's folder, its name (a path that begins with / would read as
  # an option on Windows).
  function(converts name prefix document)
    file(COPY ${SOURCE_DIR}/samples/stone.psd DESTINATION ${work}/${name})
    if(document STREQUAL "full")
      set(document ${work}/${name}/stone.psd)
      set(folder ${top})
    else()
      set(folder ${work}/${name})
    endif()
    execute_process(COMMAND ${WINE_RUN} ${prefix} ${ARGN} ${document}
                    WORKING_DIRECTORY ${folder} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
    if(NOT code STREQUAL "0")
      message(FATAL_ERROR "${name} from the package: ${code}\n${out}")
    endif()
    foreach(made stone.raw stone.gas)
      if(NOT EXISTS ${work}/${name}/${made})
        message(FATAL_ERROR "${name} from the package wrote no ${made}")
      endif()
    endforeach()
    file(SHA256 ${work}/${name}/stone.raw hash)
    if(DEFINED ENV{PELMOR_FIRST_HASH} AND NOT hash STREQUAL "$ENV{PELMOR_FIRST_HASH}")
      message(FATAL_ERROR "${name} from the package made another texture than PelmorUI.exe")
    endif()
    set(ENV{PELMOR_FIRST_HASH} ${hash})
  endfunction()
  unset(ENV{PELMOR_FIRST_HASH})
  converts(PelmorUI ${WINEPREFIX} full ${top}/PelmorUI.exe /c)
  converts(pelmor ${WINEPREFIX} stone.psd ${top}/pelmor.exe convert -q)
  if(WIN64_BIN)
    converts(pelmor-x64 ${WINEPREFIX64} stone.psd ${top}/x64/pelmor.exe convert -q)
    # The 64-bit library, loaded by name from a 64-bit host's folder as a host would.
    if(EXISTS ${WIN64_BIN}/converter_library_test.exe)
      file(COPY ${top}/x64/Pelmor.dll ${WIN64_BIN}/converter_library_test.exe DESTINATION ${work}/host-x64)
      execute_process(COMMAND ${WINE_RUN} ${WINEPREFIX64} ${work}/host-x64/converter_library_test.exe --gtest_color=no
                      WORKING_DIRECTORY ${work}/host-x64 RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out
                      TIMEOUT 300)
      if(NOT code STREQUAL "0")
        message(FATAL_ERROR "x64/Pelmor.dll from the package, loaded by a 64-bit host: ${code}\n${out}")
      endif()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX64} wineserver -k
                    RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
  endif()
  message(STATUS "package ${CPACK_PACKAGE_FILE_NAME}.zip: ${listed}; each program converts from an empty folder")
  return()
endif()

set(CPACK_PACKAGE_VENDOR "The Pelmor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "The Pelmor developers <pelmor@localhost>")

if(WIN32)
  # The window program and the library it loads are 32-bit; a 64-bit build adds its
  # command and library to the 32-bit build's ZIP (x64/) rather than making one of its own.
  if(NOT TARGET PelmorUI)
    return()
  endif()
  install(TARGETS PelmorUI Pelmor pelmor RUNTIME DESTINATION . LIBRARY DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(PELMOR_WIN64_BIN "" CACHE PATH
      "The bin folder of a 64-bit Windows build (build/win64/bin) whose pelmor.exe and Pelmor.dll go into the ZIP's x64/")
  if(PELMOR_WIN64_BIN)
    install(CODE "if(NOT EXISTS \"${PELMOR_WIN64_BIN}/pelmor.exe\" OR NOT EXISTS \"${PELMOR_WIN64_BIN}/Pelmor.dll\")
      message(FATAL_ERROR \"${PELMOR_WIN64_BIN} holds no 64-bit pelmor.exe and Pelmor.dll: build the win64 preset first \"
                          \"(cmake --preset win64 && cmake --build --preset win64), or set PELMOR_WIN64_BIN empty \"
                          \"for a ZIP without x64/\")
    endif()")
    install(PROGRAMS ${PELMOR_WIN64_BIN}/pelmor.exe ${PELMOR_WIN64_BIN}/Pelmor.dll DESTINATION x64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME PelmorUI)
  set(CPACK_PACKAGE_VERSION ${PELMOR_VERSION_DISPLAY})
  set(CPACK_PACKAGE_FILE_NAME PelmorUI-${PELMOR_VERSION_DISPLAY}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)

  if(PELMOR_TESTS AND CMAKE_CROSSCOMPILING)
    add_test(NAME package_zip
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DWINE_RUN=${PROJECT_SOURCE_DIR}/scripts/wine-run -DWINEPREFIX=${PELMOR_WINEPREFIX}
                     -DWINEPREFIX64=${CMAKE_BINARY_DIR}/wineprefix64 -DWIN64_BIN=${PELMOR_WIN64_BIN}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(package_zip PROPERTIES LABELS package RESOURCE_LOCK wine_desktop)
  endif()
  return()
endif()

# POSIX: the install tree of PelmorInstall.cmake as a .tar.gz and as a Debian package.
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_NAME pelmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" PELMOR_PACKAGE_SYSTEM)
set(CPACK_PACKAGE_FILE_NAME pelmor-${PROJECT_VERSION}-${PELMOR_PACKAGE_SYSTEM})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PelmorCPackOptions.cmake)
set(CPACK_DEBIAN_PACKAGE_NAME pelmor)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The pelmor command, and the libPelmor library with its header, CMake package and pkg-config file.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)

if(PELMOR_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT PELMOR_SANITIZE)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/package ${CMAKE_BINARY_DIR}/tests/package)
endif()
