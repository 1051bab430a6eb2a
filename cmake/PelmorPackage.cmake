# The download for modders: a ZIP with PelmorUI.exe, Pelmor.dll, pelmor.exe (and x64/ with the
# 64-bit pelmor.exe and Pelmor.dll), the README and the licence,
# made by `cmake --build --preset win32 --target package`. The runtimes are linked
# statically (PelmorPlatform.cmake), so the two files run on a clean Windows as they are.
#
# Run as a script (cmake -P) this file checks a built package instead: it unpacks the ZIP
# into an empty folder and converts a sample there with the unpacked program under Wine.

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var BUILD_DIR SOURCE_DIR WINE_RUN WINEPREFIX)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "PelmorPackage.cmake: ${var} is not set")
    endif()
  endforeach()
  include(${BUILD_DIR}/CPackConfig.cmake)
  set(work ${BUILD_DIR}/package-check)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/out ${work}/unpacked)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${work}/out
                  WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "cpack failed")
  endif()
  set(zip ${work}/out/${CPACK_PACKAGE_FILE_NAME}.zip)
  if(NOT EXISTS ${zip})
    message(FATAL_ERROR "no ${zip}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${work}/unpacked)
  set(top ${work}/unpacked/${CPACK_PACKAGE_FILE_NAME})
  file(GLOB_RECURSE listed RELATIVE ${work}/unpacked ${work}/unpacked/*)
  list(SORT listed)
  set(expected
      ${CPACK_PACKAGE_FILE_NAME}/LICENSE ${CPACK_PACKAGE_FILE_NAME}/Pelmor.dll
      ${CPACK_PACKAGE_FILE_NAME}/PelmorUI.exe ${CPACK_PACKAGE_FILE_NAME}/README.md)
  if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "the package holds:\n  ${listed}\nexpected:\n  ${expected}")
  endif()
  # Converted in the unpacked folder, by the unpacked program, beside nothing else.
  file(COPY ${SOURCE_DIR}/samples/stone.psd DESTINATION ${work}/doc)
  execute_process(COMMAND ${WINE_RUN} ${WINEPREFIX} ${top}/PelmorUI.exe /c ${work}/doc/stone.psd
                  WORKING_DIRECTORY ${top} RESULT_VARIABLE code TIMEOUT 120)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "PelmorUI.exe /c from the package: ${code}")
  endif()
  foreach(out stone.raw stone.gas)
    if(NOT EXISTS ${work}/doc/${out})
      message(FATAL_ERROR "PelmorUI.exe /c from the package wrote no ${out}")
    endif()
  endforeach()
  message(STATUS "package ${CPACK_PACKAGE_FILE_NAME}.zip: ${listed}; converts from an empty folder")
  return()
endif()

if(NOT TARGET Pelmor)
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
  install(TARGETS PelmorUI Pelmor RUNTIME DESTINATION . LIBRARY DESTINATION .)
  if(TARGET pelmor)
    install(TARGETS pelmor RUNTIME DESTINATION .)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(PELMOR_WIN64_BIN "" CACHE PATH
      "The bin folder of a 64-bit Windows build (build/win64/bin) whose pelmor.exe and Pelmor.dll go into the ZIP's x64/")
  if(PELMOR_WIN64_BIN)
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
    "PSD to Dungeon Siege Raw texture converter\n The pelmor command, the libPelmor library with its header, CMake package and pkg-config file.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)

if(PELMOR_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT PELMOR_SANITIZE)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/package ${CMAKE_BINARY_DIR}/tests/package)
endif()
