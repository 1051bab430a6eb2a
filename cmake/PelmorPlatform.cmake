# Toolchain-wide settings: static runtimes for MinGW, sanitizers, the Wine runner.

if(MINGW)
  # The deliverables must run on a clean Windows: no MinGW runtime DLLs beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

# A texture's bytes never depend on the build: the 32-bit build computes in SSE2 as the
# 64-bit ones do (x87 keeps extra precision in registers), and no build fuses a multiply
# and an add that the source keeps apart.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" AND NOT MSVC)
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(NOT MSVC)
  add_compile_options(-ffp-contract=off)
endif()

if(PELMOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CMAKE_CROSSCOMPILING AND WIN32)
  # Tests and tools of the Windows build run under Wine, in a prefix of this build folder.
  set(PELMOR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run;${PELMOR_WINEPREFIX})
endif()
