# Shared build helpers.

set(VANTOREL_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# A build with the address and undefined-behaviour sanitizers (scripts/test runs the report tests
# in one): any such fault ends the test with a failure.
option(VANTOREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VANTOREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The source and build folders reach the code through one generated header, not through the
# command line, so that only the files that need them change with the checkout's location.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/BuildPaths.h CONTENT
"#pragma once
#define VANTOREL_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\"
#define VANTOREL_BINARY_DIR \"${CMAKE_BINARY_DIR}\"
")

# One library per source folder; every .cpp below the folder belongs to it, so
# parallel work adding files never has to touch this file.
function(vantorel_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/stubs/${name}.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${VANTOREL_WARNINGS})
  target_compile_definitions(${name} PUBLIC VANTOREL_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# One QtTest executable per tests/<area>/tst_*.cpp, registered with CTest.
function(vantorel_tests area)
  set(test_home ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${test_home}/config ${test_home}/data ${test_home}/run)
  file(CHMOD ${test_home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    string(REGEX REPLACE "^tst_" "" base ${base})
    set(target test_${area}_${base})
    add_executable(${target} ${src})
    target_compile_options(${target} PRIVATE ${VANTOREL_WARNINGS})
    if(area STREQUAL "report")
      # The report engine stands below the rest of the program, and so do its tests: they build
      # (and run under the sanitizers) without it.
      target_link_libraries(${target} PRIVATE vantorel_report Qt6::Test)
    else()
      target_link_libraries(${target} PRIVATE vantorel_testsupport Qt6::Test)
    endif()
    if(NOT TARGET ${area}_tests)
      add_custom_target(${area}_tests)
    endif()
    add_dependencies(${area}_tests ${target})
    set(labels ${area})
    if("${area}.${base}" IN_LIST VANTOREL_READER_TESTS)
      list(APPEND labels reader)
      if(NOT TARGET reader_tests)
        add_custom_target(reader_tests)
      endif()
      add_dependencies(reader_tests ${target})
    endif()
    add_test(NAME ${area}.${base} COMMAND ${target})
    set_tests_properties(${area}.${base} PROPERTIES
      LABELS "${labels}"
      # Tests never touch the user's own folders: config, data and runtime live in the build tree.
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTOREL_TEST=1;HOME=${test_home};XDG_CONFIG_HOME=${test_home}/config;XDG_DATA_HOME=${test_home}/data;XDG_RUNTIME_DIR=${test_home}/run"
      TIMEOUT 300)
  endforeach()
endfunction()
