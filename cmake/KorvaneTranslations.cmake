# Qt's translation tools (Debian: qt6-l10n-tools). Debian ships no Qt6LinguistTools CMake
# package without qt6-tools-dev, so the programs are called directly. Only Qt 6's own
# are taken: a Qt 5 lupdate on PATH reads the sources differently.
find_program(KORVANE_LUPDATE lupdate PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" NO_DEFAULT_PATH)
find_program(KORVANE_LRELEASE lrelease PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" NO_DEFAULT_PATH)
if(KORVANE_LUPDATE AND KORVANE_LRELEASE)
  set(KORVANE_TRANSLATION_TOOLS ON)
else()
  set(KORVANE_TRANSLATION_TOOLS OFF)
endif()

# The folders whose sources hold the texts users see (the MIDI layer's are marked with
# KORVANE_TRANSLATE_NOOP, platform/midi/TranslatableText.h).
set(KORVANE_TRANSLATED_FOLDERS app components model monitor routing send menubar platform/midi)

# Extracts every translatable text of the translated folders into `ts` (lupdate, with the
# project root on the include path so that each tr() gets its namespaced class as context);
# a warning of lupdate fails the build.
function(korvane_extract_texts ts)
  set(sources)
  foreach(folder IN LISTS KORVANE_TRANSLATED_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.h" "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  string(REPLACE ";" "," folders "${KORVANE_TRANSLATED_FOLDERS}")
  add_custom_command(OUTPUT "${ts}"
    COMMAND ${CMAKE_COMMAND} "-DLUPDATE=${KORVANE_LUPDATE}" "-DROOT=${PROJECT_SOURCE_DIR}" "-DFOLDERS=${folders}"
            "-DTS=${ts}" -P "${PROJECT_SOURCE_DIR}/cmake/ExtractTexts.cmake"
    DEPENDS ${sources} "${PROJECT_SOURCE_DIR}/cmake/ExtractTexts.cmake"
    COMMENT "Extracting the translatable texts"
    VERBATIM)
endfunction()

# Compiles a .ts into a .qm (lrelease).
function(korvane_compile_translation ts qm)
  add_custom_command(OUTPUT "${qm}"
    COMMAND "${KORVANE_LRELEASE}" -silent "${ts}" -qm "${qm}"
    DEPENDS "${ts}"
    COMMENT "Compiling ${qm}"
    VERBATIM)
endfunction()
