# The manual page as the package build writes it, from the program's help and the README: every
# variable, exit status and file the README's tables list is in its ENVIRONMENT, EXIT STATUS and
# FILES sections, and those sections come after the commands.
#
#   cmake -DPROGRAM=... -DREADME=... -DSCRIPT=cmake/man-page.cmake -DWORK=folder -P man_page_test.cmake
file(MAKE_DIRECTORY ${WORK})
set(_page ${WORK}/test-page.1)
execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM=${PROGRAM} -DVERSION=0 -DSUMMARY=summary
        -DREADME=${README} -DOUTPUT=${_page} -P ${SCRIPT}
    RESULT_VARIABLE _status ERROR_VARIABLE _errors)
if(NOT _status EQUAL 0)
    message(FATAL_ERROR "man-page.cmake failed: ${_errors}")
endif()
file(READ ${_page} _text)

function(expect_in section_text section what)
    string(REPLACE "-" "\\-" _roff "${what}")
    string(FIND "${section_text}" "${_roff}" _at)
    if(_at EQUAL -1)
        message(SEND_ERROR "${section} does not name ${what}")
    endif()
endfunction()

foreach(_heading "ENVIRONMENT" "EXIT STATUS" "FILES")
    string(FIND "${_text}" ".SH ${_heading}\n" _at_${_heading})
    if(_at_${_heading} EQUAL -1)
        message(FATAL_ERROR "The page has no ${_heading} section:\n${_text}")
    endif()
endforeach()
string(FIND "${_text}" ".SH COMMANDS\n" _commands)
if(_commands GREATER _at_ENVIRONMENT)
    message(SEND_ERROR "ENVIRONMENT comes before COMMANDS")
endif()
string(SUBSTRING "${_text}" ${_at_ENVIRONMENT} -1 _environment)

# Every variable the README names in its two tables, each with its tag paragraph.
file(READ ${README} _readme)
string(REGEX MATCHALL "\n\\| `(ORVELLA_[A-Z_]+|HTTPS?_PROXY)`" _rows "${_readme}")
list(LENGTH _rows _count)
if(_count LESS 10)
    message(SEND_ERROR "only ${_count} variables found in the README's tables")
endif()
foreach(_row IN LISTS _rows)
    string(REGEX REPLACE "^\n\\| `([^`]+)`$" "\\1" _variable "${_row}")
    expect_in("${_environment}" ENVIRONMENT "\\fB${_variable}\\fP")
endforeach()
expect_in("${_environment}" ENVIRONMENT "the value of \\fB--sw_password\\fP")
foreach(_status 0 1 3 130)
    expect_in("${_environment}" "EXIT STATUS" ".TP\n${_status}\n")
endforeach()
expect_in("${_environment}" FILES ".TP\n\\fBorvella-solarwinds-setup.log\\fP beside the executable\n")
# Nothing of the README's markup is left: no backquote, no table rule.
if(_environment MATCHES "[`]|\\|---")
    message(SEND_ERROR "markup left in the page:\n${_environment}")
endif()
