# Writes zradmin.1 from what `zradmin help` says, so the manual page states the same contracts.
# Called with -DZRADMIN=<program> -DOUT=<file> -DVERSION=<version> -DDATE=<date>.
execute_process(COMMAND ${ZRADMIN} help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zradmin help failed: ${rc}")
endif()
# roff: a backslash is written \e, and a line starting with a dot or quote is protected by \&.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(REGEX REPLACE "^zradmin: [^\n]*\n\n" "" help "${help}")
file(WRITE ${OUT} ".TH ZRADMIN 1 \"${DATE}\" \"zradmin ${VERSION}\" \"User Commands\"
.SH NAME
zradmin \\- administration of the zrarchive archive database
.SH SYNOPSIS
.B zradmin
.I command
.RI [ arguments ]
.SH DESCRIPTION
.B zradmin
serves administrators and scripts: it creates, queries, backs up, restores, repairs and purges
the data directory that the application
.BR zrarchive (1)
uses, imports workbooks and prints reports. Output is plain text, tab-separated where tabular;
errors go to standard error with the system's own message and a non-zero exit status.
Every command works on the data directory of the alias ZRRecordFolioLink, or on the one
given with
.BR \\-\\-data .
.SH COMMANDS
The contracts below are those printed by
.BR \"zradmin help\" .
.nf
${help}.fi
.SH SEE ALSO
.BR zrarchive (1)
")
