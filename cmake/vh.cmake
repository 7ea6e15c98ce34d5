include(GoogleTest)

# The main of every test program (see tests/support/test_main.cpp).
function(vh_test_main_library)
  if(NOT TARGET vh_test_main)
    add_library(vh_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(vh_test_main PUBLIC GTest::gtest)
  endif()
endfunction()

# vh_add_tests(LIBS lib... [WINDOW file...] [E2E file...]): one test program per
# *_test.cpp in the current folder, named test_<folder>_<file>, linked with the
# given libraries and tests/support/test_main.cpp.
#
# In window and end-to-end programs every test is its own ctest entry,
# <folder>.<file>.<Suite>.<Test>: their tests take seconds each, and run side by
# side instead of one after another, so no one program sets the suite's time.
# These programs are listed when ctest starts (PRE_TEST), never by the build, so
# a build for another machine or under a sanitizer needs nothing to run.
# A unit program is one entry, <folder>.<file>: its tests take milliseconds, and
# a process for each would cost the suite more than the tests (about 0.1 s of
# CPU apiece under the sanitizers). Either way a skipped test shows as skipped.
#
# Labels, by the file's stem (the name without _test.cpp):
#   window  a real window: needs a display and a Vulkan device (xvfb-run and
#           lavapipe in scripts/test.sh); without them these tests fail
#   e2e     real sockets over loopback: a real server in this process (with real
#           clients, some through a lossy relay) or as the real programs and
#           scripts in child processes, or bare ENet hosts; each takes seconds
#   unit    everything else: in this process, no display, milliseconds to a few
#           seconds a program (`ctest -L unit`)
# A file may be both window and e2e.
function(vh_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;WINDOW;E2E" ${ARGN})
  vh_test_main_library()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(name IN LISTS ARG_WINDOW ARG_E2E)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.cpp)
      message(FATAL_ERROR "vh_add_tests: ${folder}/${name}_test.cpp is labelled but does not exist")
    endif()
  endforeach()
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    set(target test_${folder}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} vh_test_main GTest::gtest GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    set(labels)
    if(stem IN_LIST ARG_WINDOW)
      list(APPEND labels window)
    endif()
    if(stem IN_LIST ARG_E2E)
      list(APPEND labels e2e)
    endif()
    if(NOT labels)
      add_test(NAME ${folder}.${stem} COMMAND ${target} --gtest_brief=1)
      set_tests_properties(${folder}.${stem} PROPERTIES LABELS unit SKIP_RETURN_CODE 77)
      continue()
    endif()
    # ctest starts the dearest first, so the many short tests fill the gaps instead
    # of one long test ending last; a fixed cost stands even on a fresh clone, where
    # ctest has no timings of an earlier run.
    list(LENGTH labels cost)
    math(EXPR cost "${cost} * 50")
    # Listing a sanitizer-built program on a loaded machine can take seconds.
    gtest_discover_tests(${target}
      TEST_PREFIX ${folder}.${stem}.
      TEST_LIST ${target}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120)
    # The labels are set once the tests are listed: given to gtest_discover_tests,
    # a list of two labels would come apart into separate properties.
    set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
    file(WRITE ${properties_file}
      "if(${target}_tests)\n"
      "  set_tests_properties(\${${target}_tests} PROPERTIES LABELS \"${labels}\" COST ${cost} SKIP_RETURN_CODE 77)\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
  endforeach()
endfunction()
