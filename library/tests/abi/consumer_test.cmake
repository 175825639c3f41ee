# Installs the build tree into a fresh prefix, then builds and runs the consumer project against
# it, once finding the library with find_package and once with pkg-config.
# -D BUILD_DIR, SOURCE_DIR (the consumer project), WORK_DIR, LIBDIR (the install's library
# folder), EXPECTED (the version text).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(use_pkg_config OFF ON)
  set(build ${WORK_DIR}/consumer-pkg-config-${use_pkg_config})
  set(ENV{PKG_CONFIG_PATH} "")
  if(use_pkg_config)
    set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
    set(find -DCONSUMER_USE_PKG_CONFIG=ON)
  else()
    set(find -DCMAKE_PREFIX_PATH=${prefix})
  endif()
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G Ninja ${find})
  run(${CMAKE_COMMAND} --build ${build})
  # Nothing in the environment points at the library: CMake gives the program that links it by
  # its full path (from the CMake package or the .pc file) a run path to its folder.
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${build}/consumer)
  if(NOT output STREQUAL "${EXPECTED}\n")
    message(FATAL_ERROR "consumer (pkg-config ${use_pkg_config}) printed '${output}'")
  endif()
  message(STATUS "consumer (pkg-config ${use_pkg_config}): ${output}")
endforeach()
