# The Windows side of the packages: the licence and a short readme at the top of the install, a
# ZIP archive of everything, and for the 32-bit build an installer of the two programs and the
# library (NSIS), with a Start-menu entry, the offer to add the programs' folder to PATH, and an
# uninstaller.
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
if(VANTREL_WINDOWS_BITNESS EQUAL 32)
  list(APPEND CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Vantrel)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vantrel)
  set(CPACK_NSIS_DISPLAY_NAME "Vantrel ${PROJECT_VERSION}")
  # The installer's name, and the Start-menu folder it offers.
  set(CPACK_NSIS_PACKAGE_NAME Vantrel)
  set(CPACK_NSIS_URL_INFO_ABOUT ${VANTREL_PACKAGE_HOMEPAGE})
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/application/win32/vantrelw.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/application/win32/vantrelw.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\vantrelw.exe)
  # The Start-menu entry: bin\vantrelw.exe, named Vantrel.
  set(CPACK_PACKAGE_EXECUTABLES vantrelw Vantrel)
  # A page offers to add bin, where vantrel.exe is, to PATH (for all users or the current one);
  # "do not add" is chosen, and a silent install adds nothing. The uninstaller takes out what
  # the install added.
  set(CPACK_NSIS_MODIFY_PATH ON)
  # CPack's uninstaller removes the key of the installation (Software\Vantrel\Vantrel) but not
  # the maker's key around it.
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
      "  DeleteRegKey SHCTX 'Software\\\\Vantrel\\\\Vantrel'
  DeleteRegKey /ifempty SHCTX 'Software\\\\Vantrel'")
endif()
