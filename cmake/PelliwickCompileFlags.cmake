# Common compile settings shared by every target of the project.
add_library(pelliwick_settings INTERFACE)
target_compile_features(pelliwick_settings INTERFACE cxx_std_20)
target_compile_options(pelliwick_settings INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(pelliwick_settings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  PELLIWICK_VERSION="${PROJECT_VERSION}")

if(PELLIWICK_WERROR)
  target_compile_options(pelliwick_settings INTERFACE -Werror)
endif()

if(PELLIWICK_SANITIZE)
  target_compile_options(pelliwick_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pelliwick_settings INTERFACE -fsanitize=address,undefined)
endif()

# pelliwick_add_test(NAME SOURCES... LIBS ...): one QtTest class, registered with CTest.
function(pelliwick_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pelliwick_settings pelliwick_testsupport Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
