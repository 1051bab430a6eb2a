# The picture decoders' libraries, as the targets pelmor::png and pelmor::jpeg.
# Natively: the system's libpng and libjpeg-turbo. Cross builds have none, and the fuzz
# targets want them instrumented, so there they are built here, static, with this build's
# toolchain, from the Debian sources that scripts/setup unpacks into PELMOR_SOURCE_CACHE.
# Needs ZLIB found first (libpng inflates with the converter's zlib).
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
  set(_pelmor_bundled_default ON)
else()
  set(_pelmor_bundled_default OFF)
endif()
option(PELMOR_BUNDLED_DECODERS "Build libpng and libjpeg-turbo from PELMOR_SOURCE_CACHE" ${_pelmor_bundled_default})
set(PELMOR_SOURCE_CACHE /var/cache/pelmor/sources CACHE PATH "Where scripts/setup unpacks third-party sources")
set(PELMOR_LIBPNG_SOURCE ${PELMOR_SOURCE_CACHE}/libpng1.6-1.6.39-2+deb12u5 CACHE PATH "libpng's source tree")
set(PELMOR_LIBJPEG_SOURCE ${PELMOR_SOURCE_CACHE}/libjpeg-turbo-2.1.5-2 CACHE PATH "libjpeg-turbo's source tree")
set(PELMOR_DECODER_C_FLAGS "" CACHE STRING "C flags for the bundled decoder libraries")

if(NOT PELMOR_BUNDLED_DECODERS)
  # MinGW on Windows (MSYS2): the static archives, so that Pelmor.dll needs no other DLL.
  set(_pelmor_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
  if(MINGW)
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  endif()
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${_pelmor_suffixes})
  add_library(pelmor::png INTERFACE IMPORTED)
  target_link_libraries(pelmor::png INTERFACE PNG::PNG)
  add_library(pelmor::jpeg INTERFACE IMPORTED)
  target_link_libraries(pelmor::jpeg INTERFACE JPEG::JPEG)
  return()
endif()

foreach(_tree ${PELMOR_LIBPNG_SOURCE} ${PELMOR_LIBJPEG_SOURCE})
  if(NOT EXISTS ${_tree}/CMakeLists.txt)
    message(FATAL_ERROR "${_tree} is missing: scripts/setup fetches it (or set PELMOR_SOURCE_CACHE)")
  endif()
endforeach()

include(ExternalProject)
set(_pelmor_args
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DCMAKE_INSTALL_PREFIX=${CMAKE_BINARY_DIR}/decoders/unused
  -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
  "-DCMAKE_C_FLAGS=${PELMOR_DECODER_C_FLAGS}")
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND _pelmor_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
endif()
set(_pelmor_lib ${CMAKE_STATIC_LIBRARY_PREFIX})
set(_pelmor_a ${CMAKE_STATIC_LIBRARY_SUFFIX})

# Only the libraries are built: neither project's programs nor tests are needed.
set(_png_build ${CMAKE_BINARY_DIR}/decoders/libpng)
ExternalProject_Add(pelmor_libpng
  SOURCE_DIR ${PELMOR_LIBPNG_SOURCE}
  BINARY_DIR ${_png_build}
  PREFIX ${CMAKE_BINARY_DIR}/decoders/stamp-libpng
  CMAKE_ARGS ${_pelmor_args} -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
             -DZLIB_INCLUDE_DIR=${ZLIB_INCLUDE_DIRS}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target png_static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_png_build}/${_pelmor_lib}png16${_pelmor_a})
add_library(pelmor::png STATIC IMPORTED GLOBAL)
file(MAKE_DIRECTORY ${_png_build})
set_target_properties(pelmor::png PROPERTIES
  IMPORTED_LOCATION ${_png_build}/${_pelmor_lib}png16${_pelmor_a}
  INTERFACE_INCLUDE_DIRECTORIES "${_png_build};${PELMOR_LIBPNG_SOURCE}"
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_dependencies(pelmor::png pelmor_libpng)

# SIMD would need NASM; the C code decodes the same pictures.
set(_jpeg_build ${CMAKE_BINARY_DIR}/decoders/libjpeg-turbo)
ExternalProject_Add(pelmor_libjpeg
  SOURCE_DIR ${PELMOR_LIBJPEG_SOURCE}
  BINARY_DIR ${_jpeg_build}
  PREFIX ${CMAKE_BINARY_DIR}/decoders/stamp-libjpeg
  CMAKE_ARGS ${_pelmor_args} -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
             -DWITH_JAVA=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_jpeg_build}/${_pelmor_lib}jpeg${_pelmor_a})
add_library(pelmor::jpeg STATIC IMPORTED GLOBAL)
file(MAKE_DIRECTORY ${_jpeg_build})
set_target_properties(pelmor::jpeg PROPERTIES
  IMPORTED_LOCATION ${_jpeg_build}/${_pelmor_lib}jpeg${_pelmor_a}
  INTERFACE_INCLUDE_DIRECTORIES "${_jpeg_build};${PELMOR_LIBJPEG_SOURCE}")
add_dependencies(pelmor::jpeg pelmor_libjpeg)
