# The Windows side of the packages: the licence and a short readme at the top of the install, a
# ZIP archive of everything, and an installer (NSIS) of the programs, the library and, as a
# component to choose, the development files, with a Start-menu entry, the offer to add the
# programs' folder to PATH, and an uninstaller.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VANTREL_WINDOWS_BITNESS 32)
  set(VANTREL_WINDOWS_MACHINE X86)
else()
  set(VANTREL_WINDOWS_BITNESS 64)
  set(VANTREL_WINDOWS_MACHINE X64)
endif()
configure_file(windows/README.txt.in README.txt @ONLY NEWLINE_STYLE WIN32)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE WIN32)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION . COMPONENT library)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(VANTREL_WINDOWS_PACKAGE vantrel-${PROJECT_VERSION}-win${VANTREL_WINDOWS_BITNESS})
set(CPACK_PACKAGE_FILE_NAME ${VANTREL_WINDOWS_PACKAGE})
set(CPACK_COMPONENTS_ALL library development cli window)
# The installer, of the build's bitness: the 32-bit one for 32-bit Windows (and every Windows), the
# 64-bit one for hosts that load the 64-bit library. Its script is CMake's NSIS template with the
# changes that packaging/windows/NSIS.template.in lists.
list(APPEND CPACK_GENERATOR NSIS)
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vantrel)
if(VANTREL_WINDOWS_BITNESS EQUAL 32)
  set(CPACK_VANTREL_NSIS_TARGET x86-unicode)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vantrel)
  set(CPACK_NSIS_DISPLAY_NAME "Vantrel ${PROJECT_VERSION}")
else()
  set(CPACK_VANTREL_NSIS_TARGET amd64-unicode)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vantrel64)
  set(CPACK_NSIS_DISPLAY_NAME "Vantrel ${PROJECT_VERSION} (64-bit)")
endif()
# The installer's name, and the Start-menu folder it offers.
set(CPACK_NSIS_PACKAGE_NAME Vantrel)
set(CPACK_NSIS_URL_INFO_ABOUT ${VANTREL_PACKAGE_HOMEPAGE})
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/application/win32/vantrelw.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/application/win32/vantrelw.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\vantrelw.exe)
# The Start-menu entry, and the desktop shortcut when its box is ticked: bin\vantrelw.exe, named
# Vantrel.
set(CPACK_PACKAGE_EXECUTABLES vantrelw Vantrel)
set(CPACK_CREATE_DESKTOP_LINKS vantrelw)
# The uninstaller removes the key of the installation (Software\Vantrel\<key>) and the maker's
# key around it when nothing else is left in it.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "  DeleteRegKey SHCTX 'Software\\\\Vantrel\\\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}'
  DeleteRegKey /ifempty SHCTX 'Software\\\\Vantrel'")

# The page of the installer and the uninstaller's PATH changes: a program of the installer's own,
# carried in both and never installed, which edits PATH whole through the registry.
add_executable(path_entry windows/path_entry.cpp)
# Stripped: it is carried twice, in the installer and in its uninstaller.
target_link_options(path_entry PRIVATE -municode -s)
target_link_libraries(path_entry PRIVATE vantrel_warnings)
# Named in CPackOptions.cmake, which file(GENERATE) writes.
set(VANTREL_PATH_ENTRY_FILE $<TARGET_FILE:path_entry>)
