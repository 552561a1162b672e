# tavro_target_defaults(target): the project's warning set and include root.
function(tavro_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  else()
    target_compile_options(${target} PRIVATE -Wshadow-uncaptured-local)
  endif()
  if(TAVRO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tavro_library(name SOURCES ... DEPS ...): a static library rooted at the
# repository top, so includes read "platform/engine/game_object.h".
function(tavro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  tavro_target_defaults(${name})
endfunction()

# tavro_test(name SOURCES ... DEPS ... [FIXTURE fixture] [LABELS label...]):
# one GoogleTest binary per area, its cases registered with CTest when the
# tests run, with TAVRO_SOURCE_DIR in their environment. FIXTURE names a CTest
# fixture (such as the test PostgreSQL server) that its cases need; LABELS
# tag every case.
function(tavro_test name)
  cmake_parse_arguments(ARG "" "FIXTURE" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  tavro_target_defaults(${name})
  # The code under test is built optimised in its libraries; the test cases
  # themselves compile about a third faster unoptimised and run as fast.
  target_compile_options(${name} PRIVATE -O0)
  set(properties ENVIRONMENT "TAVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_FIXTURE)
    list(APPEND properties FIXTURES_REQUIRED ${ARG_FIXTURE})
  endif()
  if(ARG_LABELS)
    list(APPEND properties LABELS ${ARG_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# tavro_bench(name SOURCES ... DEPS ...): a Google Benchmark binary.
function(tavro_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  tavro_target_defaults(${name})
endfunction()
