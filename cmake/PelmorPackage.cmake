# The download for modders: a ZIP with PelmorUI.exe, Pelmor.dll, the README and the licence,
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

if(NOT WIN32 OR NOT TARGET PelmorUI OR NOT TARGET Pelmor)
  return()
endif()

install(TARGETS PelmorUI Pelmor RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME PelmorUI)
set(CPACK_PACKAGE_VENDOR "The Pelmor developers")
set(CPACK_PACKAGE_VERSION 1.00.0001)
set(CPACK_PACKAGE_FILE_NAME PelmorUI-1.00.0001-win32)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PSD to Dungeon Siege Raw texture converter")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

if(PELMOR_TESTS AND CMAKE_CROSSCOMPILING)
  add_test(NAME package_zip
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                   -DWINE_RUN=${CMAKE_SOURCE_DIR}/scripts/wine-run -DWINEPREFIX=${PELMOR_WINEPREFIX}
                   -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(package_zip PROPERTIES LABELS package RESOURCE_LOCK wine_desktop)
endif()
