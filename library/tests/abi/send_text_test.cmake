# Runs the send-text example. With PTYHOST: on a pseudo-terminal mapped as COM<PORT>, and checks
# the bytes and line settings that arrived. Without: on an unmapped port, and checks the refusal.
# -D SEND_TEXT, PORT, RATE, TEXT, WORK_DIR; RUNNER (the emulator, '|'-separated, may be empty);
# PTYHOST and EXPECTED_HEX for the mapped run.
string(REPLACE "|" ";" runner "${RUNNER}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(NOT PTYHOST)
  execute_process(COMMAND ${runner} ${SEND_TEXT} ${PORT} ${RATE} ${TEXT}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "Port unavailable")
    message(FATAL_ERROR "expected exit 1 and 'Port unavailable', got ${status}: ${err}")
  endif()
  return()
endif()

execute_process(COMMAND ${PTYHOST} --port ${PORT} --capture-dir ${WORK_DIR} -- ${runner}
                        ${SEND_TEXT} ${PORT} ${RATE} ${TEXT} RESULT_VARIABLE status
                        ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "send-text failed (${status}): ${err}")
endif()
file(READ ${WORK_DIR}/COM${PORT}.bin received HEX)
if(NOT received STREQUAL EXPECTED_HEX)
  message(FATAL_ERROR "COM${PORT} received ${received}, expected ${EXPECTED_HEX}")
endif()
file(READ ${WORK_DIR}/COM${PORT}.termios settings)
if(NOT settings MATCHES "^speed=${RATE} data=8 parity=none stop=1( |$)")
  message(FATAL_ERROR "COM${PORT} was left at: ${settings}")
endif()
message(STATUS "COM${PORT} received ${received} at ${settings}")
