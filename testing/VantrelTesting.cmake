# How the tests run, for every folder's tests: GoogleTest, Wine for the Windows builds (with the
# guard of the 32-bit programs), the virtual X server, and ptyhost. What the tests share lives
# beside this file: support/ (the C++ test-support library), tools/ (ptyhost), the Wine and X
# scripts, and tests/ (the tests of this machinery).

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
  # A test gets a display only from the virtual X server (vantrel_require_display), never from
  # the environment ctest runs in.
  set(VANTREL_WINE_RUN /usr/bin/env -u DISPLAY VANTREL_WINEPREFIX=${VANTREL_WINEPREFIX}
                       ${PROJECT_SOURCE_DIR}/testing/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_WINE_RUN})
endif()

# The tests of a Windows build run their programs with ports on pseudo-terminals that ptyhost
# makes, and send to the virtual display of the command-line program: Linux programs, which a
# Windows tree builds for the build machine in a tree of its own inside it, unless the
# environment's VANTREL_HOST_TOOLS names a Linux build tree of the same sources that has built
# them already (the test command's native build; scripts/test.sh sets it once that has passed).
set(host_tools "$ENV{VANTREL_HOST_TOOLS}")
if(WIN32 AND VANTREL_WINE_RUNNABLE AND host_tools AND EXISTS ${host_tools}/testing/tools/ptyhost
   AND EXISTS ${host_tools}/cli/vantrel)
  set(VANTREL_PTYHOST ${host_tools}/testing/tools/ptyhost)
  set(VANTREL_HOST_VANTREL ${host_tools}/cli/vantrel)
  message(STATUS "Linux helpers of the tests from ${host_tools}")
elseif(WIN32 AND VANTREL_WINE_RUNNABLE)
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/host)
  set(VANTREL_PTYHOST ${host_dir}/testing/tools/ptyhost)
  set(VANTREL_HOST_VANTREL ${host_dir}/cli/vantrel)
  ExternalProject_Add(
    vantrel_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_GUI=OFF -DVANTREL_WERROR=${VANTREL_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target ptyhost vantrel
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${VANTREL_PTYHOST} ${VANTREL_HOST_VANTREL}
    INSTALL_COMMAND "")
elseif(NOT WIN32)
  set(VANTREL_PTYHOST $<TARGET_FILE:ptyhost>)
endif()

set(VANTREL_CAN_RUN_TESTS ON)
if(WIN32 AND NOT VANTREL_WINE_RUNNABLE)
  set(VANTREL_CAN_RUN_TESTS OFF)
endif()

# The programs of a 32-bit Windows build run only where the machine executes 32-bit x86 programs,
# which some x86-64 kernels do not. Its tests that run one start through testing/x86-32.sh, which
# elsewhere ends them with status 77 and the reason: ctest reports them as skipped.
set(VANTREL_RUN_GUARD)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VANTREL_RUN_GUARD ${PROJECT_SOURCE_DIR}/testing/x86-32.sh run)
endif()

# Adds a test that runs programs of this build, as add_test(NAME name COMMAND ...) does: a target
# named first runs under Wine in a Windows build. Where the build's programs cannot run here, the
# test is skipped, saying why.
function(vantrel_add_program_test name)
  set(command ${ARGN})
  list(GET command 0 first)
  if(TARGET ${first} AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(REMOVE_AT command 0)
    list(PREPEND command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${first}>)
  endif()
  add_test(NAME ${name} COMMAND ${VANTREL_RUN_GUARD} ${command})
  if(VANTREL_RUN_GUARD)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()

# Registers a GoogleTest program: case by case on Linux; as one test under Wine, where starting a
# program costs seconds.
function(vantrel_add_gtest target)
  if(NOT VANTREL_CAN_RUN_TESTS)
    return()
  endif()
  if(WIN32)
    vantrel_add_program_test(${target} ${target} ${ARGN})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST EXTRA_ARGS ${ARGN})
  endif()
endfunction()

# A virtual X server for the tests that show windows, started once for the whole test run as a
# fixture: tests that need it name it with vantrel_require_display, and find its display number in
# the file that VANTREL_DISPLAY_FILE names (testing/wine-run.sh reads it).
function(vantrel_require_display)
  set(dir ${CMAKE_BINARY_DIR}/xvfb)
  # One server for the whole tree: a test named in one folder is unknown to if(TEST) in another.
  get_property(made GLOBAL PROPERTY VANTREL_DISPLAY_FIXTURE)
  if(NOT made)
    set_property(GLOBAL PROPERTY VANTREL_DISPLAY_FIXTURE ON)
    add_test(NAME xvfb_start COMMAND ${PROJECT_SOURCE_DIR}/testing/xvfb.sh start ${dir})
    add_test(NAME xvfb_stop COMMAND ${PROJECT_SOURCE_DIR}/testing/xvfb.sh stop ${dir})
    set_tests_properties(xvfb_start PROPERTIES FIXTURES_SETUP display)
    set_tests_properties(xvfb_stop PROPERTIES FIXTURES_CLEANUP display)
  endif()
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED display ENVIRONMENT
                       VANTREL_DISPLAY_FILE=${dir}/display)
endfunction()

# Adds a libFuzzer target of the fuzzing build and its short bounded run in the test command
# (30 seconds), from the seeds and the corpus it has grown in this tree (NAME_corpus in the
# folder's build directory); run a fuzzer by hand for longer.
#   vantrel_add_fuzzer(NAME SOURCES ... LIBRARIES ... [DICTIONARY FILE] [SEEDS FOLDER])
function(vantrel_add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 fuzzer "" "DICTIONARY;SEEDS" "SOURCES;LIBRARIES")
  add_executable(${name} ${fuzzer_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${fuzzer_LIBRARIES} vantrel_warnings)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(dictionary)
  if(fuzzer_DICTIONARY)
    set(dictionary -dict=${fuzzer_DICTIONARY})
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=30 -max_len=512 ${dictionary} ${corpus}
                                ${fuzzer_SEEDS})
endfunction()
