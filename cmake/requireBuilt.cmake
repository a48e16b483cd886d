# Run by cmake --install before anything is copied: an installation stops with an error when a file
# it would install was never built (for example after scripts/run.sh, which builds mps_ZORVA and
# libzorva alone), so that it never leaves a tree with the programs but without the library.
#
# Input: ZORVA_INSTALL_FILES, the built files of every installed target; ZORVA_BUILD_DIR, the
# build folder, named in the message together with the command that builds them all.
set(missing "")
foreach(file IN LISTS ZORVA_INSTALL_FILES)
  if(NOT EXISTS "${file}")
    string(APPEND missing "\n  ${file}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "Nothing was installed: these files are not built yet:${missing}\n"
    "Build everything that is installed first: cmake --build ${ZORVA_BUILD_DIR} --target installables")
endif()
