# Flags shared by every target of our own code.
# The DSP is bit-exact fixed point: its float set-up code must round the same
# on every machine, so no contraction into FMA and no -march=native.
add_compile_options(-ffp-contract=off)

if(RAVELOX_SANITIZE AND RAVELOX_TSAN)
  message(FATAL_ERROR "RAVELOX_SANITIZE and RAVELOX_TSAN exclude each other: ThreadSanitizer runs alone")
endif()
if(RAVELOX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(RAVELOX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(RAVELOX_FUZZ)
  # Coverage instrumentation for the libraries; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# ravelox_library(name [SOURCES ...] DEPS ... [PRIVATE_DEPS ...])
# One library target per folder; without SOURCES it takes every .cpp of the folder.
function(ravelox_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    # A folder of headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# ravelox_test(name SOURCES ... DEPS ...)
function(ravelox_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${RAVELOX_TEST_LIBRARY} ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "RAVELOX_AUDIO=null;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# ravelox_bench(name SOURCES ... DEPS ...)
function(ravelox_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# ravelox_fuzz(name SOURCES ... DEPS ...): a libFuzzer target with its seed corpus in fuzz/corpus/<name>.
function(ravelox_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY RAVELOX_FUZZ_TARGETS ${name})
endfunction()

# Every test_*.cpp / bench_*.cpp / fuzz_*.cpp of a folder becomes its own program,
# linked against every library of the project.
function(ravelox_glob_programs kind)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${kind}_*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    if(kind STREQUAL "test")
      # Two folders may both have a test_context.cpp: the folder names the program.
      get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
      ravelox_test(${folder}_${stem} SOURCES ${src} DEPS ${RAVELOX_LIBS})
    elseif(kind STREQUAL "bench")
      ravelox_bench(${stem} SOURCES ${src} DEPS ${RAVELOX_LIBS})
    else()
      ravelox_fuzz(${stem} SOURCES ${src} DEPS ${RAVELOX_LIBS})
    endif()
  endforeach()
endfunction()
