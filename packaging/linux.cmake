# The Linux side of the packages: manual pages, bash completion, the documents every Debian
# package carries, and the .deb settings.
find_program(VANTREL_SCDOC scdoc REQUIRED)
find_program(VANTREL_GZIP gzip REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

get_target_property(VNTRLK05_SOVERSION vntrlk05 SOVERSION)
# The components and the Debian packages they become.
set(deb_components library development cli)
set(deb_packages libvntrlk05-${VNTRLK05_SOVERSION} libvntrlk05-dev vantrel)
if(TARGET vantrelw)
  list(APPEND deb_components window)
  list(APPEND deb_packages vantrelw)
endif()
if(TARGET vantrel_python)
  list(APPEND deb_components python)
  list(APPEND deb_packages python3-vantrel)
endif()

# Manual pages, built from their scdoc sources with what the programs and the version header say
# filled in. vantrel_add_manpage(NAME SECTION COMPONENT [ARGS...]): ARGS go to build_manpage.py.
set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
get_target_property(version_header vantrel_version VANTREL_HEADER)
set(manpages)
function(vantrel_add_manpage name section component)
  set(page ${man_dir}/${name}.${section}.gz)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${name}.${section}.scd)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/man/build_manpage.py --source ${source}
            --output ${page} --scdoc ${VANTREL_SCDOC} --version-header ${version_header} ${ARGN}
    DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/man/build_manpage.py ${version_header}
    VERBATIM)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  set(manpages ${manpages} ${page} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${man_dir})
vantrel_add_manpage(vantrel 1 cli --vantrel $<TARGET_FILE:vantrel>)
add_custom_command(OUTPUT ${man_dir}/vantrel.1.gz DEPENDS vantrel APPEND)
vantrel_add_manpage(vntrlk05 3 development --example ${PROJECT_SOURCE_DIR}/library/examples/send_text.c)
add_custom_command(OUTPUT ${man_dir}/vntrlk05.3.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/library/examples/send_text.c APPEND)
if(TARGET vantrelw)
  vantrel_add_manpage(vantrelw 1 window)
endif()
add_custom_target(manpages ALL DEPENDS ${manpages})

install(FILES completion/vantrel.bash RENAME vantrel
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)
# Systemd units that keep a status display running (vantrel send --follow --reconnect) and
# serve the host's displays to an MQTT broker (vantrel bridge).
install(FILES ${PROJECT_SOURCE_DIR}/docs/vantrel-status.service
              ${PROJECT_SOURCE_DIR}/docs/vantrel-bridge.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel/examples COMPONENT cli)

# Each package's copyright and changelog, in the folder that Debian gives it. The copyright file
# is Debian's machine-readable one, made from LICENSE: its holder, and its text as the
# licence's paragraph (Debian calls the MIT licence Expat).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no line 'Copyright (c) ...' followed by the licence's text")
endif()
set(VANTREL_COPYRIGHT ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" VANTREL_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " VANTREL_LICENSE_TEXT " ${VANTREL_LICENSE_TEXT}")
configure_file(debian/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${VANTREL_GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
foreach(component package IN ZIP_LISTS deb_components deb_packages)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
                ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL ${deb_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
foreach(component package IN ZIP_LISTS deb_components deb_packages)
  string(TOUPPER ${component} component)
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${package})
endforeach()
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# An extension module loads only into the Python version it was built for.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${VANTREL_PYTHON_VERSION}~), python3 (<< ${VANTREL_PYTHON_NEXT_VERSION})")

# The library package tells the packages built against it what to depend on (shlibs), and has
# the loader's cache renewed through dpkg's ldconfig trigger. CPack's own look at the library's
# dependencies would add maintainer scripts that run ldconfig instead: CPackOptions.cmake asks
# dpkg-shlibdeps itself.
set(shlibs_file ${CMAKE_CURRENT_BINARY_DIR}/debian/shlibs)
file(WRITE ${shlibs_file}
     "libvntrlk05 ${VNTRLK05_SOVERSION} ${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${shlibs_file}
                                               ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
