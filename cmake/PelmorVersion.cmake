# The one version of every deliverable is the project's (CMakeLists.txt). The programs
# show it the classic way, major.minor(2 digits).revision(4 digits): 1.0.0.1 -> 1.00.0001.
set(PELMOR_VERSION_MINOR_2 "0${PROJECT_VERSION_MINOR}")
if(PROJECT_VERSION_MINOR GREATER 9)
  set(PELMOR_VERSION_MINOR_2 "${PROJECT_VERSION_MINOR}")
endif()
string(REPEAT "0" 4 _zeros)
string(LENGTH "${PROJECT_VERSION_TWEAK}" _tweak_length)
math(EXPR _pad "4 - ${_tweak_length}")
if(_pad LESS 0)
  set(_pad 0)
endif()
string(SUBSTRING "${_zeros}" 0 ${_pad} _tweak_pad)
set(PELMOR_VERSION_DISPLAY "${PROJECT_VERSION_MAJOR}.${PELMOR_VERSION_MINOR_2}.${_tweak_pad}${PROJECT_VERSION_TWEAK}")

# The processor a Windows manifest names.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PELMOR_MANIFEST_ARCH amd64)
else()
  set(PELMOR_MANIFEST_ARCH x86)
endif()

set(PELMOR_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pelmor_version.h.in ${PELMOR_GENERATED_DIR}/pelmor_version.h @ONLY)

# The header for code and resource scripts alike.
add_library(pelmor_version INTERFACE)
target_include_directories(pelmor_version INTERFACE ${PELMOR_GENERATED_DIR})
