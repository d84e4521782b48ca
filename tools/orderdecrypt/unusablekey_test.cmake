# orderdecrypt with a key file that cannot be a key: a clear message and exit
# code 2, and no failed check (which would be a question box on Windows).
# cmake -DTOOL=<orderdecrypt> -DWORK=<empty folder> -P unusablekey_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/key7.txt" "1234567\n")
file(WRITE "${WORK}/mail.txt" "\r\nTORVO ENCRYPTED EMAIL -- BEGIN\r\n0011223344556677\r\nTORVO ENCRYPTED EMAIL -- END\r\n")
execute_process(COMMAND "${TOOL}" -k key7.txt mail.txt WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "exit code ${rc}, not 2; stderr: ${err}")
endif()
if(NOT err STREQUAL "orderdecrypt: the key in key7.txt has 7 bytes, not a multiple of 8\n")
  message(FATAL_ERROR "stderr: '${err}'")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "output: '${out}'")
endif()
if(EXISTS "${WORK}/assert.log")
  file(READ "${WORK}/assert.log" asserts)
  message(FATAL_ERROR "a failed check: ${asserts}")
endif()
file(REMOVE_RECURSE "${WORK}")
