# Helpers every area uses to declare its library and its tests.

set(RUK_WARNINGS -Wall -Wextra -Wpedantic)
if(RUK_WERROR)
  list(APPEND RUK_WARNINGS -Werror)
endif()

if(RUK_SANITIZE)
  add_compile_options(-fsanitize=${RUK_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${RUK_SANITIZE})
  if(RUK_SANITIZE MATCHES "undefined")
    # No vptr check: WebKit (built without type information) calls our sanitised copies of
    # shared_ptr's inline code, which the check cannot tell from a fault.
    add_compile_options(-fno-sanitize-recover=undefined -fno-sanitize=vptr)
  endif()
endif()

# ruk_add_library(NAME SOURCES a.cpp b.cpp DEPS other_lib ...)
# A static library named ruk_NAME whose headers are included as "ruk/...".
function(ruk_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(ruk_${name} STATIC ${ARG_SOURCES})
  target_include_directories(ruk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(ruk_${name} PRIVATE ${RUK_WARNINGS})
  target_link_libraries(ruk_${name} PUBLIC ${ARG_DEPS})
endfunction()

# ruk_add_test(NAME SOURCES a_test.cpp ... DEPS ruk_base ...)
# One GoogleTest executable; every test in it is registered with ctest.
function(ruk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_compile_options(${name}_tests PRIVATE ${RUK_WARNINGS})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# ruk_add_bench(NAME SOURCES a_bench.cpp ... DEPS ruk_base ...)
function(ruk_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_compile_options(${name}_bench PRIVATE ${RUK_WARNINGS})
  target_link_libraries(${name}_bench PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

include(GoogleTest OPTIONAL)
