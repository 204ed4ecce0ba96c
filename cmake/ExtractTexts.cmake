# cmake -DLUPDATE=... -DROOT=... -DFOLDERS=a,b -DTS=... -P ExtractTexts.cmake
# Runs lupdate and fails on any warning it gives: a warning means a text it can't extract,
# or one filed under a context the program won't look it up in.
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
list(TRANSFORM FOLDERS PREPEND "${ROOT}/")
file(REMOVE "${TS}")
execute_process(
  COMMAND "${LUPDATE}" -silent -no-obsolete -locations none -target-language en
          -tr-function-alias QT_TRANSLATE_NOOP+=KORVANE_TRANSLATE_NOOP -I "${ROOT}" ${FOLDERS} -ts "${TS}"
  RESULT_VARIABLE result
  ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE "${TS}")
  message(FATAL_ERROR "lupdate:\n${warnings}")
endif()
