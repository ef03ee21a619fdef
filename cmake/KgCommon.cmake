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
  # The same run each time needs the same addresses (libFuzzer takes compared
  # values, pointers among them, as mutation material) and the same QHash order.
  set(KG_FUZZ_FIXED_ADDRESSES "")
  find_program(KG_SETARCH setarch)
  if(KG_SETARCH)
    execute_process(COMMAND ${KG_SETARCH} -R true RESULT_VARIABLE setarch_rc OUTPUT_QUIET ERROR_QUIET)
    if(setarch_rc EQUAL 0)
      set(KG_FUZZ_FIXED_ADDRESSES ${KG_SETARCH} -R)
    endif()
  endif()
  if(NOT KG_FUZZ_FIXED_ADDRESSES)
    message(WARNING "setarch -R does not work here: fuzz entries run with random addresses and may differ run to run")
  endif()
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

# Sanitizer settings of the ctest entries. LeakSanitizer is on for the parser
# tests and the fuzzers (outside bytes must not leave memory behind) and off for
# the rest, where Qt's GUI, fontconfig and D-Bus keep allocations to the end.
set(KG_UBSAN_OPTIONS "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
set(KG_ASAN_LEAKS "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
set(KG_ASAN_NO_LEAKS "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")

# kg_add_gtest(NAME SOURCES... LIBS ... [LABELS ...] [TIMEOUT s] [LEAK_CHECK])
# One GoogleTest executable registered with ctest as a whole; it runs from the
# program folder so libraries loaded by name are found beside it. LEAK_CHECK
# turns LeakSanitizer on (tests of parsers of outside bytes).
function(kg_add_gtest name)
  cmake_parse_arguments(T "LEAK_CHECK" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  # The GUI tests play the window system's part (screens) through Qt's qpa headers.
  target_include_directories(${name} PRIVATE ${Qt5Gui_PRIVATE_INCLUDE_DIRS})
  target_compile_definitions(${name} PRIVATE
    KG_PROGRAM_DIR="${KG_PROGRAM_DIR}"
    KG_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KG_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  if(T_LEAK_CHECK)
    set(asan ${KG_ASAN_LEAKS})
  else()
    set(asan ${KG_ASAN_NO_LEAKS})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KG_PROGRAM_DIR=${KG_PROGRAM_DIR};${asan};${KG_UBSAN_OPTIONS}")
endfunction()

# kg_add_fuzzer(NAME SOURCES... LIBS ... [CORPUS dir] [RUNS n] [SEED n])
# Built only with clang and KG_FUZZ. The ctest entry (label fuzz) makes the same
# run every time: the checked-in seed inputs of CORPUS (default: corpus/NAME
# beside the calling CMakeLists.txt), then mutations from a fixed seed up to RUNS
# executions. The seeds go in as -seed_inputs and no corpus folder is named, so
# libFuzzer writes no inputs back; a failing input is kept in fuzz-artifacts/ of
# the build folder. Longer fuzzing into a corpus of its own: scripts/fuzz-long.sh.
function(kg_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;RUNS;SEED" "SOURCES;LIBS" ${ARGN})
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
  if(NOT F_SEED)
    set(F_SEED 1)
  endif()
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  file(GLOB seeds CONFIGURE_DEPENDS ${F_CORPUS}/*)
  if(NOT seeds)
    message(FATAL_ERROR "${name}: no seed inputs in ${F_CORPUS}")
  endif()
  list(SORT seeds)
  string(REPLACE ";" "," seeds "${seeds}")
  # Beside the program, where scripts/fuzz-long.sh finds it.
  set(seed_list ${CMAKE_BINARY_DIR}/fuzz-bin/${name}.seeds)
  file(WRITE ${seed_list} "${seeds}")
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
  file(MAKE_DIRECTORY ${artifacts})
  add_test(NAME ${name}
    COMMAND ${KG_FUZZ_FIXED_ADDRESSES} $<TARGET_FILE:${name}> -seed=${F_SEED} -runs=${F_RUNS} -max_len=4096
            -seed_inputs=@${seed_list} -artifact_prefix=${artifacts}/${name}-
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz
    ENVIRONMENT "${KG_ASAN_LEAKS};${KG_UBSAN_OPTIONS};QT_HASH_SEED=0")
endfunction()
