# The compile and link flags every target of the project shares: language level, warnings,
# sanitizers and the compiled-in version.
add_library(pelliwick_compile_flags INTERFACE)
target_compile_features(pelliwick_compile_flags INTERFACE cxx_std_20)
target_compile_options(pelliwick_compile_flags INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(pelliwick_compile_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  PELLIWICK_VERSION="${PROJECT_VERSION}" PELLIWICK_APP_ID="${PELLIWICK_APP_ID}")

if(PELLIWICK_WERROR)
  target_compile_options(pelliwick_compile_flags INTERFACE -Werror)
endif()

if(PELLIWICK_SANITIZE)
  target_compile_options(pelliwick_compile_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pelliwick_compile_flags INTERFACE -fsanitize=address,undefined)
endif()

# pelliwick_add_test(NAME SOURCES... LIBS ...): one QtTest class, registered with CTest.
function(pelliwick_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pelliwick_compile_flags pelliwick_testsupport Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
