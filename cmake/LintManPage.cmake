# Run by the ManPageLint test: groff checks the man page with every warning
# on, and any warning fails the test.
#   cmake -DGROFF=/usr/bin/groff -DPAGE=man/quillbox.1 -P LintManPage.cmake
execute_process(COMMAND ${GROFF} -man -z -ww ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT output STREQUAL "")
  message(FATAL_ERROR "groff finds fault with ${PAGE} (exit ${status}):\n${warnings}${output}")
endif()
