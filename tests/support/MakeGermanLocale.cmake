# Builds the tests' German locale into LOCALE_DIR once per build folder.
# A failure does not fail the build: it is written to LOCALE_DIR/failure.txt,
# and every test that needs the locale reports it.
file(REMOVE_RECURSE "${LOCALE_DIR}")
file(MAKE_DIRECTORY "${LOCALE_DIR}")
execute_process(COMMAND /usr/bin/localedef -i de_DE -f UTF-8 "${LOCALE_DIR}/de_DE.UTF-8"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  file(WRITE "${LOCALE_DIR}/failure.txt" "localedef exited with ${status}: ${err}${out}")
endif()
file(WRITE "${LOCALE_DIR}/made" "")
