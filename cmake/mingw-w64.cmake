# Cross build for Windows x64 with mingw-w64 (posix threads) against the static SDK of Qt and
# the libraries (see scripts/windows-build.sh, which unpacks it into the build folder).
# VANTORIX_MINGW_SDK_ROOT names the unpacked "mingw-sdk" folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT VANTORIX_MINGW_SDK_ROOT AND DEFINED ENV{VANTORIX_MINGW_SDK_ROOT})
  set(VANTORIX_MINGW_SDK_ROOT "$ENV{VANTORIX_MINGW_SDK_ROOT}")
endif()
if(NOT VANTORIX_MINGW_SDK_ROOT OR NOT EXISTS "${VANTORIX_MINGW_SDK_ROOT}/qt5/lib/cmake/Qt5")
  message(FATAL_ERROR "VANTORIX_MINGW_SDK_ROOT must name the unpacked mingw-sdk folder "
                      "(scripts/windows-build.sh unpacks it into the build folder)")
endif()
# try_compile projects read this file again and need the same value.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTORIX_MINGW_SDK_ROOT)

# Extra prefixes (the cross-built GoogleTest) come through VANTORIX_MINGW_EXTRA_PREFIX.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${VANTORIX_MINGW_SDK_ROOT}/qt5" "${VANTORIX_MINGW_SDK_ROOT}/deps"
                         ${VANTORIX_MINGW_EXTRA_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTORIX_MINGW_EXTRA_PREFIX)
list(APPEND CMAKE_PREFIX_PATH "${VANTORIX_MINGW_SDK_ROOT}/qt5" "${VANTORIX_MINGW_SDK_ROOT}/deps"
                              ${VANTORIX_MINGW_EXTRA_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages only from the SDK and the folders above: a host package (nlohmann_json's) would bring
# /usr/include into the cross compile, whose glibc headers break it.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links the C and C++ runtimes and the libraries statically, so it imports
# system DLLs only; release programs ship without symbols.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
# -O2 as the Linux build: g++ 12's -O3 inlining reports false overflows in std::vector inserts.
set(CMAKE_C_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
