# Small helpers so each part's CMakeLists stays a few lines.

# vantorix_test(NAME SOURCES a.cpp ... LIBS lib ...): a GoogleTest program run by CTest.
function(vantorix_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vantorix_fuzz(NAME SOURCES a.cpp ... LIBS lib ... [CORPUS dir]): a libFuzzer target. Without
# VANTORIX_FUZZ it is built with a plain driver that replays files, and CTest replays the
# seed corpus through it, so the targets never rot.
function(vantorix_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(VANTORIX_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # "cmake --build build-fuzz --target fuzz-NAME" fuzzes for VANTORIX_FUZZ_SECONDS under the
    # device command process's memory bound (256 MiB, inputs up to the largest frame), new
    # inputs kept in the build folder beside the seeds. ASan's quarantine is kept small so the
    # bound measures the target, not the sanitizer.
    if(F_CORPUS)
      set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus-${name})
      add_custom_target(fuzz-${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=quarantine_size_mb=16:malloc_limit_mb=256
                $<TARGET_FILE:${name}> -rss_limit_mb=256 -max_len=33554432 -max_total_time=${VANTORIX_FUZZ_SECONDS}
                ${work} ${F_CORPUS}
        DEPENDS ${name} USES_TERMINAL VERBATIM)
    endif()
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(VANTORIX_TESTS AND F_CORPUS)
      add_test(NAME ${name}_replay COMMAND ${name} ${F_CORPUS})
    endif()
  endif()
endfunction()

# vantorix_bench(NAME SOURCES a.cpp ... LIBS lib ...): a Google Benchmark program (not run by CTest).
function(vantorix_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order, so each
# part keeps its tests, tools, fuzz targets and benchmarks in a folder of its own.
macro(vantorix_add_subfolders)
  file(GLOB _parts LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _parts)
  foreach(_part IN LISTS _parts)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_part}/CMakeLists.txt)
      add_subdirectory(${_part})
    endif()
  endforeach()
endmacro()
