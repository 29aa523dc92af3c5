# Writes the help2man include file of mdl-content: one section per subcommand,
# from the built binary's own `SUBCOMMAND --help`, so that the manual says what
# the binary does. Run as cmake -DBIN=... -DOUT=... -DDOC=... -P ManPage.cmake.
set(text "[SUBCOMMANDS]\n")
foreach(sub check dump decode encode)
  execute_process(COMMAND ${BIN} ${sub} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${BIN} ${sub} --help failed")
  endif()
  string(REPLACE "\\" "\\\\" help "${help}")
  string(APPEND text ".SS ${sub}\n.nf\n${help}.fi\n")
endforeach()
string(APPEND text "[SEE ALSO]\n${DOC} documents every option, the JSON and the JSON Lines schemas.\n")
file(WRITE ${OUT} "${text}")
