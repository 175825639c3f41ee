# Tests of the Windows packages: the ZIP archive and the installer of each build, the installer read
# from its bytes and run under Wine of its bitness (the 32-bit one where the machine executes
# 32-bit x86 programs).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VANTREL_PACKAGE_OBJDUMP NAMES ${CMAKE_OBJDUMP} ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objdump
             REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(wine_system_dir /usr/lib/i386-linux-gnu/wine/i386-windows)
  set(cpack_system win32)
else()
  set(wine_system_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  set(cpack_system win64)
endif()
set(generators ZIP NSIS)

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

# The installer read from its bytes, where no 32-bit program can run it too.
add_test(NAME nsis_contents
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/nsis_contents_test.py
                 --installer ${package_dir}/${VANTREL_WINDOWS_PACKAGE}.exe
                 --zip ${package_dir}/${VANTREL_WINDOWS_PACKAGE}.zip
                 --nsis-script ${package_dir}/_CPack_Packages/${cpack_system}/NSIS/project.nsi)
set_tests_properties(nsis_contents PROPERTIES FIXTURES_REQUIRED windows_packages)
# Run, in a prefix of its own, since it changes the prefix's PATH.
vantrel_add_program_test(
  nsis_install ${CMAKE_CURRENT_SOURCE_DIR}/nsis_install_test.sh
  ${package_dir}/${VANTREL_WINDOWS_PACKAGE}.exe ${package_dir}/${VANTREL_WINDOWS_PACKAGE}.zip
  ${CMAKE_CURRENT_BINARY_DIR}/nsis_install ${CMAKE_CURRENT_BINARY_DIR}/nsis_install_prefix
  ${PROJECT_SOURCE_DIR}/testing/wine-run.sh ${CMAKE_C_COMPILER})
vantrel_require_display(nsis_install)
set_property(TEST nsis_install APPEND PROPERTY FIXTURES_REQUIRED windows_packages)
# It knows the installed window by its title on the display that the window tests share.
set_tests_properties(nsis_install PROPERTIES RESOURCE_LOCK wineprefix)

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
