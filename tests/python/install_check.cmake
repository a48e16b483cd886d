# Installs the build tree into a fresh prefix and imports each Python module built from there
# alone, with <prefix>/lib/pythonX.Y/site-packages as the only addition to the module path and
# nothing of the build tree on any search path (CHECK_SCRIPT does the import and its checks).
#
# Run by ctest as cmake -P with BUILD_DIR, PREFIX, CHECK_SCRIPT and VARIANTS_FILE, which sets
# ZORVA_PY_VARIANTS (version|interpreter|module|folder|test prefix|site-packages folder, one
# entry per module) and ZORVA_PY_PRELOAD (the sanitizer runtimes of a sanitized build).
include(${VARIANTS_FILE})
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed:\n${err}")
endif()

set(failed "")
foreach(variant ${ZORVA_PY_VARIANTS})
  string(REPLACE "|" ";" fields "${variant}")
  list(GET fields 0 version)
  list(GET fields 1 python)
  list(GET fields 5 sitedir)
  set(env --unset=LD_LIBRARY_PATH --unset=PYTHONHOME "PYTHONPATH=${PREFIX}/${sitedir}" PYTHONDONTWRITEBYTECODE=1)
  if(ZORVA_PY_PRELOAD)
    list(APPEND env "LD_PRELOAD=${ZORVA_PY_PRELOAD}" ASAN_OPTIONS=detect_leaks=0)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${python} ${CHECK_SCRIPT} ${PREFIX}
    WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(STATUS "Python ${version}: ${out}")
  else()
    list(APPEND failed ${version})
    message(SEND_ERROR "Python ${version}: the installed module fails (${rc}):\n${out}${err}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "installed modules failing: ${failed}")
endif()
file(REMOVE_RECURSE ${PREFIX})
