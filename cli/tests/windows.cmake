# Tests of vantrel.exe, under Wine: the golden cases that make sense on Windows (golden.py, with
# what differs on purpose in golden/*.windows.*), sends to pseudo-terminals mapped as COM ports,
# and the ports listed from the registry.
if(NOT VANTREL_CAN_RUN_TESTS)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(wine_run ${PROJECT_SOURCE_DIR}/testing/wine-run.sh)

# Each maps ports of the build's prefix, which is one for the whole tree.
vantrel_add_program_test(
  vantrel_exe_golden ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/golden.py --vantrel
  $<TARGET_FILE:vantrel> --maker-url ${VANTREL_MAKER_URL} --wine-run ${wine_run} --wine-prefix
  ${VANTREL_WINEPREFIX})
set_tests_properties(vantrel_exe_golden PROPERTIES RESOURCE_LOCK wineprefix)

# Sends through COM ports mapped to pseudo-terminals: every byte at the rate, missing and
# stalled ports, Ctrl-C; and through ser2net (a program of the build machine) serving one.
find_program(VANTREL_SER2NET ser2net PATHS /usr/sbin /usr/local/sbin NO_CMAKE_FIND_ROOT_PATH
             DOC "ser2net, the port server")
if(NOT VANTREL_SER2NET)
  message(WARNING "ser2net not found (package ser2net): the tests of network ports will fail")
  set(VANTREL_SER2NET ser2net)
endif()
vantrel_add_program_test(
  vantrel_exe_send ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_send_test.py
  --wine-run ${wine_run} --wine-prefix ${VANTREL_WINEPREFIX} --vantrel $<TARGET_FILE:vantrel>
  --ser2net ${VANTREL_SER2NET})
set_tests_properties(vantrel_exe_send PROPERTIES RESOURCE_LOCK wineprefix)

# Ctrl-C in the middle of a write that nothing takes, through a COM port and a raw tcp:// server.
vantrel_add_program_test(
  vantrel_exe_stop ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_stop_test.py
  --wine-run ${wine_run} --wine-prefix ${VANTREL_WINEPREFIX} --vantrel $<TARGET_FILE:vantrel>)
set_tests_properties(vantrel_exe_stop PROPERTIES RESOURCE_LOCK wineprefix)

# The ports from the registry and their table, and the Win32 errors of a port.
add_executable(vantrel_windows_cli_test windows_cli_test.cpp)
target_link_libraries(vantrel_windows_cli_test PRIVATE vantrel_cli GTest::gtest_main
                                                       vantrel_warnings advapi32)
add_custom_command(
  TARGET vantrel_windows_cli_test POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vntrlk05>
          $<TARGET_FILE_DIR:vantrel_windows_cli_test>)
vantrel_add_gtest(vantrel_windows_cli_test)
