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
# The documentation folder as installed: under the prefix given at install
# time, which the build does not know, unless it is an absolute path.
if(IS_ABSOLUTE "${DOC}")
  set(where "${DOC}")
else()
  set(where "${DOC} under the installation prefix")
endif()
string(APPEND text "[SEE ALSO]\n${where} documents every option, the JSON and the JSON Lines schemas.\n")
file(WRITE ${OUT} "${text}")
