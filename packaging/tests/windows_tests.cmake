# Tests of the Windows packages: the ZIP archive of each build, and the 32-bit build's installer,
# read from its bytes and run under 32-bit Wine as the Windows of an x86 machine runs it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VANTREL_PACKAGE_OBJDUMP NAMES ${CMAKE_OBJDUMP} ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objdump
             REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(wine_system_dir /usr/lib/i386-linux-gnu/wine/i386-windows)
  set(generators ZIP NSIS)
else()
  set(wine_system_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  set(generators ZIP)
endif()

set(package_dir ${CMAKE_CURRENT_BINARY_DIR}/packages)
add_test(NAME windows_packages
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/make_packages.sh ${PROJECT_BINARY_DIR} ${package_dir}
                 ${generators})
set_tests_properties(windows_packages PROPERTIES FIXTURES_SETUP windows_packages)

add_test(NAME windows_archive
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows_archive_test.py
                 --zip ${package_dir}/${VANTREL_WINDOWS_PACKAGE}.zip
                 --objdump ${VANTREL_PACKAGE_OBJDUMP} --system-dir ${wine_system_dir}
                 --license ${PROJECT_SOURCE_DIR}/LICENSE)
set_tests_properties(windows_archive PROPERTIES FIXTURES_REQUIRED windows_packages)

if("NSIS" IN_LIST generators)
  # The installer read from its bytes, where no 32-bit program can run it too.
  add_test(NAME nsis_contents
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/nsis_contents_test.py
                   --installer ${package_dir}/${VANTREL_WINDOWS_PACKAGE}.exe
                   --zip ${package_dir}/${VANTREL_WINDOWS_PACKAGE}.zip
                   --nsis-script ${package_dir}/_CPack_Packages/win32/NSIS/project.nsi)
  set_tests_properties(nsis_contents PROPERTIES FIXTURES_REQUIRED windows_packages)
  vantrel_add_program_test(
    nsis_install ${CMAKE_CURRENT_SOURCE_DIR}/nsis_install_test.sh
    ${package_dir}/${VANTREL_WINDOWS_PACKAGE}.exe ${CMAKE_CURRENT_BINARY_DIR}/nsis_install
    ${VANTREL_WINEPREFIX} ${PROJECT_SOURCE_DIR}/testing/wine-run.sh)
  vantrel_require_display(nsis_install)
  # The test closes the window by its program's name, so no other may run in the prefix.
  set_property(TEST nsis_install APPEND PROPERTY FIXTURES_REQUIRED windows_packages)
  set_tests_properties(nsis_install PROPERTIES RESOURCE_LOCK wineprefix)
endif()

# The ZIP's C example built from the ZIP alone, then run under Wine on a pseudo-terminal mapped as
# a COM port (library/tests/abi/send_text_test.cmake checks the bytes and the line settings).
set(zip_example_dir ${CMAKE_CURRENT_BINARY_DIR}/zip_example)
add_test(NAME zip_example_builds
         COMMAND ${CMAKE_COMMAND} -D ZIP=${package_dir}/${VANTREL_WINDOWS_PACKAGE}.zip
                 -D PACKAGE=${VANTREL_WINDOWS_PACKAGE} -D CC=${CMAKE_C_COMPILER}
                 -D WORK_DIR=${zip_example_dir} -P ${CMAKE_CURRENT_SOURCE_DIR}/zip_example_build.cmake)
set_tests_properties(zip_example_builds PROPERTIES FIXTURES_REQUIRED windows_packages
                                                   FIXTURES_SETUP zip_example)
if(VANTREL_CAN_RUN_TESTS)
  string(REPLACE ";" "|" runner "${CMAKE_CROSSCOMPILING_EMULATOR}")
  vantrel_add_program_test(
    zip_example_sends ${CMAKE_COMMAND} -D SEND_TEXT=${zip_example_dir}/${VANTREL_WINDOWS_PACKAGE}/send-text.exe
    -D RUNNER=${runner} -D RATE=9600 "-D TEXT=<ESC>@<CLS>Hi<13,10>" -D PORT=2
    -D PTYHOST=${VANTREL_PTYHOST} -D EXPECTED_HEX=1b400c48690d0a
    -D WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/zip_example_sends
    -P ${PROJECT_SOURCE_DIR}/library/tests/abi/send_text_test.cmake)
  set_tests_properties(zip_example_sends PROPERTIES FIXTURES_REQUIRED zip_example RESOURCE_LOCK
                       wineprefix)
endif()
