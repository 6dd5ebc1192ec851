# zr_library(NAME <target> [WIDGETS] SOURCES ... LIBS ...)
# One static library per folder; WIDGETS picks the widgets PCH donor, otherwise the core one.
function(zr_library)
  cmake_parse_arguments(A "WIDGETS" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_WIDGETS)
    target_link_libraries(${A_NAME} PUBLIC Qt6::Widgets ${A_LIBS})
    target_precompile_headers(${A_NAME} REUSE_FROM zr_pch_widgets)
  else()
    target_link_libraries(${A_NAME} PUBLIC Qt6::Core ${A_LIBS})
    target_precompile_headers(${A_NAME} REUSE_FROM zr_pch_core)
  endif()
endfunction()

# zr_test(NAME <name> [SQLITE_ONLY | SERVER_ONLY] SOURCES ... LIBS ...)
# A Qt Test executable run headless, each on its own temporary data directory and settings file.
# It runs a second time, as <name>_pg, on databases of the PostgreSQL server that
# scripts/with-pg.sh starts (skipped when there is none, unless ZR_REQUIRE_PG=1). SQLITE_ONLY:
# not on the server (yet: its faults are injected through SQLite, or it checks the file itself).
# SERVER_ONLY: only the server's run, for what only a server has.
function(zr_test)
  cmake_parse_arguments(A "SQLITE_ONLY;SERVER_ONLY" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE Qt6::Test Qt6::Widgets zr_testsupport ${A_LIBS})
  zr_xls_worker_beside(${A_NAME})
  set(env "QT_QPA_PLATFORM=offscreen;ZR_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(NOT A_SERVER_ONLY)
    add_test(NAME ${A_NAME} COMMAND ${A_NAME})
    set_tests_properties(${A_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  endif()
  if(NOT A_SQLITE_ONLY)
    add_test(NAME ${A_NAME}_pg COMMAND ${A_NAME})
    set_tests_properties(${A_NAME}_pg PROPERTIES ENVIRONMENT "${env};ZR_TEST_BACKEND=pg" TIMEOUT 900
      SKIP_RETURN_CODE 77 LABELS pg)
  endif()
endfunction()

# zr_fuzz_target(NAME <name> SOURCE <file> CORPUS <dir> LIBS ...)
# A libFuzzer entry point, compiled once: its corpus replays as the ordinary test <name>_corpus,
# and with ZR_FUZZ (clang) the same object also becomes the fuzzer executable <name>.
function(zr_fuzz_target)
  cmake_parse_arguments(A "" "NAME;SOURCE;CORPUS" "LIBS" ${ARGN})
  add_library(${A_NAME}_input OBJECT ${A_SOURCE})
  target_link_libraries(${A_NAME}_input PUBLIC ${A_LIBS})
  add_executable(${A_NAME}_replay $<TARGET_OBJECTS:${A_NAME}_input>)
  target_link_libraries(${A_NAME}_replay PRIVATE zr_fuzzreplay ${A_LIBS})
  add_test(NAME ${A_NAME}_corpus COMMAND ${A_NAME}_replay ${A_CORPUS})
  set_tests_properties(${A_NAME}_corpus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  if(ZR_FUZZ)
    add_executable(${A_NAME} $<TARGET_OBJECTS:${A_NAME}_input>)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
    target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# zr_xls_worker_beside(<target>)
# The program finds the .xls worker beside itself; in the build tree a copy is made in the
# target's directory (one per directory), as an install puts both into one directory.
function(zr_xls_worker_beside target)
  get_target_property(dir ${target} BINARY_DIR)
  string(MD5 tag "${dir}")
  set(copy zr_xlsworker_${tag})
  if(NOT TARGET ${copy})
    add_custom_command(OUTPUT ${dir}/zrxlsread
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zrxlsread> ${dir}/zrxlsread
      DEPENDS zrxlsread $<TARGET_FILE:zrxlsread> VERBATIM)
    add_custom_target(${copy} DEPENDS ${dir}/zrxlsread)
  endif()
  add_dependencies(${target} ${copy})
endfunction()
