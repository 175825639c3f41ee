# The install folders. On Debian the library folder is the multiarch one for every prefix, not
# only for /usr, so that the packages and an install into any other prefix share one layout and
# the programs' run path ($ORIGIN/../<libdir>) is the same in both.
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}
      CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
