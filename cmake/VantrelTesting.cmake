# GoogleTest: Debian's package on Linux; built from its sources for the Windows builds.
if(CMAKE_CROSSCOMPILING)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Windows test programs run under Wine, in a private prefix whose COM ports map to nothing but
# what each test gives them.
if(WIN32 AND VANTREL_WINE_RUNNABLE)
  # One prefix per build tree, so that two trees never share a port map. Tests that map ports
  # must hold the RESOURCE_LOCK wineprefix, since the map is the prefix's.
  set(VANTREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(VANTREL_WINE_RUN /usr/bin/env VANTREL_WINEPREFIX=${VANTREL_WINEPREFIX}
                       ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_WINE_RUN})
endif()

set(VANTREL_CAN_RUN_TESTS ON)
if(WIN32 AND NOT VANTREL_WINE_RUNNABLE)
  set(VANTREL_CAN_RUN_TESTS OFF)
endif()

# Registers a GoogleTest program: case by case on Linux; as one test under Wine, where starting a
# program costs seconds.
function(vantrel_add_gtest target)
  if(NOT VANTREL_CAN_RUN_TESTS)
    return()
  endif()
  if(WIN32)
    add_test(NAME ${target} COMMAND ${target} ${ARGN})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST EXTRA_ARGS ${ARGN})
  endif()
endfunction()
