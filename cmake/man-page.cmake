# Writes the program's manual page from its own help texts: the root's `--help` and each
# command's. Run at build time, so the page says what the built program says:
#
#   cmake -DPROGRAM=path/to/program -DVERSION=1.0.0 -DSUMMARY="what it does" -DOUTPUT=page.1
#         [-DDOCUMENT=/usr/share/doc/...] [-DREADME=README.md] -P man-page.cmake
#
# SUMMARY is the line under NAME; DOCUMENT, when given, is named under SEE ALSO as the full
# documentation. README, when given, is the README whose tables become the ENVIRONMENT, EXIT
# STATUS and FILES sections ("Secrets from the environment" and "Environment", "Exit status",
# "Files"): the page and the README say the same because the page is made from it.
#
# The help texts are read in an empty environment: defaults that come from the environment (the
# proxy) must not carry the build machine's settings into the page.

foreach(_variable PROGRAM VERSION SUMMARY OUTPUT)
    if(NOT DEFINED ${_variable})
        message(FATAL_ERROR "man-page.cmake needs -D${_variable}=...")
    endif()
endforeach()
get_filename_component(_name ${PROGRAM} NAME_WE)

function(read_help out)
    execute_process(COMMAND env -i LANG=C.UTF-8 ${PROGRAM} ${ARGN} --help
        OUTPUT_VARIABLE _text ERROR_VARIABLE _errors RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0 OR _text STREQUAL "")
        message(FATAL_ERROR "`${_name} ${ARGN} --help` failed (${_status}): ${_errors}")
    endif()
    set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# Text as roff: backslashes escaped, hyphens as the minus of option names, no line taken for a
# request.
function(roff out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Splits a help text into its opening paragraph and its sections ("Usage:", "Flags:", ...): sets
# <prefix>_OPENING and, per section, <prefix>_<heading without blanks and colon> to its lines. The
# sections' lines are indented; a line that is not (the pointer to `--help`) ends them.
function(split_help prefix text)
    string(REPLACE ";" "\\;" text "${text}")
    string(REPLACE "\n" ";" _lines "${text}")
    set(_section OPENING)
    set(_OPENING "")
    set(_sections OPENING)
    foreach(_line IN LISTS _lines)
        if(_line MATCHES "^([A-Z][A-Za-z ]*):$")
            string(REPLACE " " "" _section "${CMAKE_MATCH_1}")
            list(APPEND _sections ${_section})
            set(_${_section} "")
        elseif(NOT _section STREQUAL "OPENING" AND _line MATCHES "^[^ ]")
            set(_section TRAILER)
        elseif(NOT _line STREQUAL "")
            list(APPEND _${_section} "${_line}")
        endif()
    endforeach()
    foreach(_section IN LISTS _sections)
        set(${prefix}_${_section} "${_${_section}}" PARENT_SCOPE)
    endforeach()
endfunction()

# An option section as tagged paragraphs: the option (with its argument) in bold, then its help.
# A line that starts with no option continues the help of the one above it.
function(option_list out lines)
    set(_page "")
    foreach(_line IN LISTS lines)
        if(_line MATCHES "^ +(-[^ ].*[^ ])   +([^ ].*)$")
            set(_option "${CMAKE_MATCH_1}")
            set(_help "${CMAKE_MATCH_2}")
            string(REGEX REPLACE " string$" "" _bare "${_option}")
            roff(_bare "${_bare}")
            roff(_help "${_help}")
            if(_option MATCHES " string$")
                string(APPEND _page ".TP\n.BI \"${_bare} \" string\n${_help}\n")
            else()
                string(APPEND _page ".TP\n.B ${_bare}\n${_help}\n")
            endif()
        else()
            string(STRIP "${_line}" _line)
            roff(_line "${_line}")
            string(APPEND _page "${_line}\n")
        endif()
    endforeach()
    set(${out} "${_page}" PARENT_SCOPE)
endfunction()

function(usage_lines out lines)
    set(_page ".nf\n")
    foreach(_line IN LISTS lines)
        string(STRIP "${_line}" _line)
        roff(_line "${_line}")
        string(APPEND _page ".B ${_line}\n")
    endforeach()
    set(${out} "${_page}.fi\n" PARENT_SCOPE)
endfunction()

# A README cell as roff: `code` in bold.
function(roff_cell out text)
    roff(text "${text}")
    string(REGEX REPLACE "`([^`]*)`" "\\\\fB\\1\\\\fP" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The rows of the first table after the README heading "### <heading>", as tagged paragraphs: the
# first cell in bold, then `lead` and the other cells. A heading without a table fails the build.
function(readme_table out readme heading lead)
    string(FIND "${readme}" "\n### ${heading}\n" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "The README has no section \"${heading}\"")
    endif()
    string(SUBSTRING "${readme}" ${_at} -1 _rest)
    string(REPLACE ";" "<semicolon>" _rest "${_rest}")
    string(REPLACE "\n" ";" _lines "${_rest}")
    set(_page "")
    set(_in_table FALSE)
    set(_row 0)
    foreach(_line IN LISTS _lines)
        if(_line MATCHES "^\\|(.*)\\|$")
            set(_in_table TRUE)
            math(EXPR _row "${_row} + 1")
            if(_row LESS_EQUAL 2)  # the header and its rule
                continue()
            endif()
            string(REGEX MATCH "^ *([^|]*[^| ]) *\\|(.*)$" _cells "${CMAKE_MATCH_1}")
            string(STRIP "${CMAKE_MATCH_1}" _tag)
            string(STRIP "${CMAKE_MATCH_2}" _text)
            string(REPLACE " | " ", " _text "${_text}")
            roff_cell(_tag "${_tag}")
            roff_cell(_text "${lead}${_text}")
            string(APPEND _page ".TP\n${_tag}\n${_text}\n")
        elseif(_in_table)
            break()
        endif()
    endforeach()
    if(_page STREQUAL "")
        message(FATAL_ERROR "The README's section \"${heading}\" holds no table")
    endif()
    string(REPLACE "<semicolon>" ";" _page "${_page}")
    set(${out} "${_page}" PARENT_SCOPE)
endfunction()

read_help(_root_help)
split_help(ROOT "${_root_help}")
if(NOT ROOT_AvailableCommands)
    message(FATAL_ERROR "`${_name} --help` lists no commands:\n${_root_help}")
endif()

string(TOUPPER "${_name}" _title)
roff(_title "${_title}")
roff(_page_name "${_name}")
roff(_summary "${SUMMARY}")
set(_page ".TH ${_title} 1 \"\" \"${_page_name} ${VERSION}\" \"User Commands\"\n")
string(APPEND _page ".SH NAME\n${_page_name} \\- ${_summary}\n")
usage_lines(_usage "${ROOT_Usage}")
string(APPEND _page ".SH SYNOPSIS\n${_usage}")
string(JOIN "\n" _opening ${ROOT_OPENING})
roff(_opening "${_opening}")
string(APPEND _page ".SH DESCRIPTION\n${_opening}\n.SH COMMANDS\n")

set(_commands "")
foreach(_line IN LISTS ROOT_AvailableCommands)
    if(_line MATCHES "^  ([^ ]+) +(.*)$" AND NOT CMAKE_MATCH_1 STREQUAL "help")
        list(APPEND _commands ${CMAKE_MATCH_1})
    endif()
endforeach()
foreach(_command IN LISTS _commands)
    read_help(_help ${_command})
    split_help(COMMAND "${_help}")
    string(JOIN "\n" _opening ${COMMAND_OPENING})
    roff(_opening "${_opening}")
    usage_lines(_usage "${COMMAND_Usage}")
    option_list(_options "${COMMAND_Flags}")
    string(APPEND _page ".SS ${_command}\n${_opening}\n.PP\n${_usage}.PP\n${_options}")
endforeach()

if(ROOT_Flags)
    option_list(_options "${ROOT_Flags}")
    string(APPEND _page ".SH GLOBAL OPTIONS\nThese options apply to every command.\n${_options}")
endif()

if(README)
    file(READ ${README} _readme)
    readme_table(_options_from "${_readme}" "Secrets from the environment" "the value of ")
    readme_table(_variables "${_readme}" "Environment" "")
    readme_table(_statuses "${_readme}" "Exit status" "")
    readme_table(_files "${_readme}" "Files" "")
    string(APPEND _page ".SH ENVIRONMENT\nAn option given on the command line wins over its "
        "variable; a variable set to the empty text counts as unset.\n${_options_from}${_variables}"
        ".SH EXIT STATUS\n${_statuses}.SH FILES\n${_files}")
endif()

if(DOCUMENT)
    roff(_document "${DOCUMENT}")
    string(APPEND _page ".SH SEE ALSO\n${_document}: the full documentation (the log file, the "
        "environment, exit statuses, what install repairs and refuses).\n")
endif()

file(WRITE ${OUTPUT} "${_page}")
