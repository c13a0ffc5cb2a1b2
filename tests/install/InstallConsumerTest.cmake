# cmake -P driver: installs the build tree into WORK/prefix, then for each generator builds
# the consumer project against it, runs it, and checks that korro_add_sprites made its
# outputs and remade only what an input change or an options change touched; builds an
# assets-only project (LANGUAGES NONE) at the minimum CMake version; finally builds the
# consumer's program with pkg-config alone. Arguments: BUILD_DIR WORK CONSUMER ASSETS CXX INPUT
# FRAMES_INPUT (a file of several frames) REFERENCE GENERATORS (a |-separated list)
# MINIMUM_CMAKE_VERSION.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

function(expect_file path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "missing: ${path}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)

# Every installed header compiles with the prefix alone: nothing it includes was left out.
file(GLOB_RECURSE headers RELATIVE ${WORK}/prefix/include/korro ${WORK}/prefix/include/korro/*.h)
set(everyHeader "")
foreach(header IN LISTS headers)
  string(APPEND everyHeader "#include \"${header}\"\n")
endforeach()
file(WRITE ${WORK}/every-header.cpp "${everyHeader}")
run(${CXX} -std=c++20 -fsyntax-only -I${WORK}/prefix/include -I${WORK}/prefix/include/korro ${WORK}/every-header.cpp)

# The installed tool loads its own plug-in, found relative to bin/ (--debug names the file it loads).
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KORRO_LIBRARY
                        ${WORK}/prefix/bin/aseflatten ${INPUT} -o ${WORK}/tool.png --frame 0 --debug
                RESULT_VARIABLE result ERROR_VARIABLE trace)
file(GLOB plugin ${WORK}/prefix/lib*/aseflatten/*.so)
string(FIND "${trace}" "debug: loaded ${plugin}\n" at)
if(NOT result EQUAL 0 OR at EQUAL -1 OR NOT EXISTS ${WORK}/tool.png)
  message(FATAL_ERROR "the installed aseflatten did not run on its plug-in ${plugin}")
endif()

string(REPLACE "|" ";" GENERATORS "${GENERATORS}")
foreach(generator IN LISTS GENERATORS)
  string(MAKE_C_IDENTIFIER ${generator} name)
  set(dir ${WORK}/${name})
  set(sprites ${dir}/sprites)
  file(MAKE_DIRECTORY ${sprites})
  file(COPY_FILE ${INPUT} ${sprites}/a.aseprite)
  file(COPY_FILE ${INPUT} ${sprites}/b.aseprite)
  run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${dir}/build -G ${generator} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${WORK}/prefix -DSPRITE_DIR=${sprites})
  run(${CMAKE_COMMAND} --build ${dir}/build)
  run(${dir}/build/flatten_one ${INPUT} ${REFERENCE})
  run(${dir}/build/embed)
  foreach(output sprites/a.png sprites/a.json sprites/b.png sprites/b.json frames/a/0.png)
    expect_file(${dir}/build/${output})
  endforeach()

  # Only the changed input is converted again (timestamps have whole seconds).
  file(TIMESTAMP ${dir}/build/sprites/a.png aBefore "%s")
  file(TIMESTAMP ${dir}/build/sprites/b.png bBefore "%s")
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(TOUCH ${sprites}/a.aseprite)
  run(${CMAKE_COMMAND} --build ${dir}/build)
  file(TIMESTAMP ${dir}/build/sprites/a.png aAfter "%s")
  file(TIMESTAMP ${dir}/build/sprites/b.png bAfter "%s")
  if(aAfter STREQUAL aBefore OR NOT bAfter STREQUAL bBefore)
    message(FATAL_ERROR "${generator}: a.png ${aBefore} -> ${aAfter}, b.png ${bBefore} -> ${bAfter}; "
                        "expected only a.png remade")
  endif()

  # New options remake the sheets, and only them.
  file(TIMESTAMP ${dir}/build/frames/a/0.png framesBefore "%s")
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${dir}/build -DSHEET_COLUMNS=1)
  run(${CMAKE_COMMAND} --build ${dir}/build)
  file(TIMESTAMP ${dir}/build/sprites/b.png bOptions "%s")
  file(TIMESTAMP ${dir}/build/frames/a/0.png framesAfter "%s")
  if(bOptions STREQUAL bAfter OR NOT framesAfter STREQUAL framesBefore)
    message(FATAL_ERROR "${generator}: after new sheet options b.png ${bAfter} -> ${bOptions}, "
                        "frames ${framesBefore} -> ${framesAfter}; expected only the sheets remade")
  endif()
endforeach()

# An assets-only project (LANGUAGES NONE) at the package's minimum CMake version: the tool
# part alone, and KORRO_SPRITE_OUTPUTS naming exactly the files each mode makes.
foreach(generator IN LISTS GENERATORS)
  string(MAKE_C_IDENTIFIER ${generator} name)
  set(dir ${WORK}/assets-${name})
  set(sprites ${dir}/sprites)
  file(MAKE_DIRECTORY ${sprites})
  file(COPY_FILE ${FRAMES_INPUT} ${sprites}/a.aseprite)
  run(${CMAKE_COMMAND} -S ${ASSETS} -B ${dir}/build -G ${generator} -DCMAKE_PREFIX_PATH=${WORK}/prefix
      -DSPRITE_DIR=${sprites} -DKORRO_MINIMUM_CMAKE_VERSION=${MINIMUM_CMAKE_VERSION})
  run(${CMAKE_COMMAND} --build ${dir}/build)
  file(READ ${dir}/build/sheets.outputs sheets)
  if(NOT sheets STREQUAL "${dir}/build/sprites/a.png;${dir}/build/sprites/a.json")
    message(FATAL_ERROR "${generator}: the sheet target lists '${sheets}'")
  endif()
  file(READ ${dir}/build/frames.outputs frames)
  file(GLOB made ${dir}/build/frames/a/*.png)
  list(SORT made)
  list(SORT frames)
  list(LENGTH made count)
  if(NOT frames STREQUAL "${made}" OR count LESS 1)
    message(FATAL_ERROR "${generator}: the frames target lists '${frames}', the build made '${made}'")
  endif()
  # Options that choose frames change the list: only frame 0.
  run(${CMAKE_COMMAND} -S ${ASSETS} -B ${dir}/build -DONLY_FRAME=0)
  file(READ ${dir}/build/frames.outputs frames)
  if(NOT frames STREQUAL "${dir}/build/frames/a/0.png")
    message(FATAL_ERROR "${generator}: with --frame 0 the frames target lists '${frames}'")
  endif()
endforeach()

# The same program through pkg-config, with the plug-in path it names.
set(ENV{PKG_CONFIG_PATH} ${WORK}/prefix/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs korro OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE result)
execute_process(COMMAND pkg-config --variable=plugin korro OUTPUT_VARIABLE plugin OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT EXISTS "${plugin}")
  message(FATAL_ERROR "pkg-config does not describe the installed prefix (plugin '${plugin}')")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++20 -o ${WORK}/flatten_one_pc ${CONSUMER}/main.cpp -DKORRO_PLUGIN="${plugin}" ${flags})
run(${WORK}/flatten_one_pc ${INPUT} ${REFERENCE})
