# The install folders. On Debian the library folder is the multiarch one for every prefix, not
# only for /usr, so that the packages and an install into any other prefix share one layout and
# the programs' run path ($ORIGIN/../<libdir>) is the same in both.
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}
      CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

# Gives a program on Linux the run path $ORIGIN/../<libdir>, where it finds the library once
# installed, and the same in the build tree: there a link beside the program's folder, where the
# installed layout puts the file, leads to the library. A run path rewritten at install would
# carry an empty last entry in the build tree (CMake leaves room for the rewrite), and the loader
# reads an empty entry as the current folder, where every start then looked for every library.
function(vantrel_program_run_path target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
                                             BUILD_WITH_INSTALL_RPATH ON)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/../${CMAKE_INSTALL_LIBDIR}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_SONAME_FILE:vntrlk05>
            $<TARGET_FILE_DIR:${target}>/../${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:vntrlk05>
    VERBATIM)
endfunction()
