# One conversion of korro_add_sprites (cmake -P): aseflatten on INPUT with the arguments in
# ARGS_FILE (one per line); then the depfile (OUTPUT depends on INPUT) and, for frame
# folders, the STAMP file that stands for them.
file(STRINGS ${ARGS_FILE} args)
execute_process(COMMAND ${TOOL} ${INPUT} ${args} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "aseflatten failed on ${INPUT}")
endif()
string(REPLACE " " "\\ " target "${OUTPUT}")
string(REPLACE " " "\\ " source "${INPUT}")
file(WRITE ${DEPFILE} "${target}: ${source}\n")
if(STAMP)
  file(TOUCH ${STAMP})
endif()
