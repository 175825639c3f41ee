# Builds the C# declarations with a test program by Mono's compiler, maps the DLL's names to the
# Linux library, and runs it on a pseudo-terminal mapped as COM<PORT>, checking the bytes.
# The sample program (SAMPLE, with the declarations) is only compiled: it sends through AnsiBStr.
# -D MCS, MONO, LIBRARY, PTYHOST, DECLARATIONS, SAMPLE, TEST_SOURCE, PORT, EXPECTED_HEX, WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${MCS} -warnaserror -out:${WORK_DIR}/SendText.exe ${SAMPLE} ${DECLARATIONS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the C# sample does not compile (${status}):\n${out}${err}")
endif()
set(sources ${DECLARATIONS} ${TEST_SOURCE})
set(program ${WORK_DIR}/mono_caller_test.exe)
execute_process(COMMAND ${MCS} -warnaserror -out:${program} ${sources} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mcs failed (${status}):\n${out}${err}")
endif()
# On Windows the names are the DLL's and oleaut32's; here both are the one library.
file(WRITE ${program}.config
     "<configuration>\n"
     "  <dllmap dll=\"VNTRLK05.DLL\" target=\"${LIBRARY}\"/>\n"
     "  <dllmap dll=\"oleaut32.dll\" target=\"${LIBRARY}\"/>\n"
     "</configuration>\n")
execute_process(COMMAND ${PTYHOST} --port ${PORT} --capture-dir ${WORK_DIR} -- ${MONO} ${program}
                        ${PORT} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the C# caller failed (${status}):\n${out}${err}")
endif()
file(READ ${WORK_DIR}/COM${PORT}.bin received HEX)
if(NOT received STREQUAL EXPECTED_HEX)
  message(FATAL_ERROR "COM${PORT} received ${received}, expected ${EXPECTED_HEX}")
endif()
file(READ ${WORK_DIR}/COM${PORT}.termios settings)
if(NOT settings MATCHES "^speed=4800 data=8 parity=none stop=1( |$)")
  message(FATAL_ERROR "COM${PORT} was left at: ${settings}")
endif()
message(STATUS "COM${PORT} received ${received} from C# at ${settings}")
