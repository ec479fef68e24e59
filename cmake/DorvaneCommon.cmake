# Warnings and build-wide helpers shared by every target.

set(DORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-missing-field-initializers)
if(DORVANE_WERROR)
  list(APPEND DORVANE_WARNINGS -Werror)
endif()

add_library(dorvane_options INTERFACE)
target_compile_options(dorvane_options INTERFACE ${DORVANE_WARNINGS})

if(DORVANE_SANITIZE AND NOT WIN32)
  target_compile_options(dorvane_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(dorvane_options INTERFACE -fsanitize=address,undefined)
endif()

if(WIN32)
  # Unicode Win32 by default; glue that needs the ANSI entry points names them.
  target_compile_definitions(dorvane_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
    _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_options(dorvane_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# dorvane_portable_library(name sources...): a library of portable code. It is
# compiled in every build; a stray windows.h include fails the native build.
function(dorvane_portable_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC dorvane_options)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# dorvane_test(name SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK lock]):
# a GoogleTest executable, one CTest test per case. Natively it runs directly;
# in the cross builds it runs under Wine. Cases that share a lock never overlap.
function(dorvane_test name)
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE dorvane_options ${T_LIBS} GTest::gtest_main GTest::gmock)
  if(WIN32)
    set(labels windows ${T_LABELS})
  else()
    set(labels native ${T_LABELS})
  endif()
  set(props LABELS "${labels}" TIMEOUT 120)
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
