# Shared build settings and helpers.

set(KG_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(KG_WERROR)
  list(APPEND KG_WARNINGS -Werror)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${KG_WARNINGS}>")

if(KG_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KG_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "KG_FUZZ needs clang; fuzz targets are skipped")
  set(KG_FUZZ OFF)
endif()
if(KG_FUZZ)
  # Coverage for libFuzzer in every object; only fuzz targets link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adds every direct subfolder of DIR that has a CMakeLists.txt.
function(kg_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kg_add_gtest(NAME SOURCES... LIBS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable registered with ctest as a whole; it runs from the
# program folder so libraries loaded by name are found beside it.
function(kg_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_compile_definitions(${name} PRIVATE
    KG_PROGRAM_DIR="${KG_PROGRAM_DIR}"
    KG_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KG_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KG_PROGRAM_DIR=${KG_PROGRAM_DIR};ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# kg_add_fuzzer(NAME SOURCES... LIBS ... [CORPUS dir] [RUNS n])
# Built only with clang and KG_FUZZ; registered as a short ctest run.
function(kg_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT KG_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  set(args -runs=${F_RUNS} -max_len=4096)
  if(F_CORPUS)
    list(APPEND args ${F_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${args})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endfunction()
