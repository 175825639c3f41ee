# Builds the C example of a Windows ZIP from the ZIP's own files, with the command line that the
# example and README.txt give, and puts the ZIP's DLL beside the program, as a user does.
# -D ZIP, PACKAGE (the ZIP's top folder), CC (MinGW's compiler), WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${WORK_DIR})
set(top ${WORK_DIR}/${PACKAGE})
execute_process(COMMAND ${CC} -Wall -Wextra -Werror -Iinclude examples/send_text.c -Llib -lVNTRLK05
                        -loleaut32 -o send-text.exe
                WORKING_DIRECTORY ${top} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ZIP's example does not build (${status}):\n${out}${err}")
endif()
file(COPY ${top}/bin/VNTRLK05.DLL DESTINATION ${top})
message(STATUS "built ${top}/send-text.exe from the ZIP's include, lib and examples")
