# korro_add_sprites(TARGET <name> FILES <file>...
#                   [FRAMES] [OUTPUT_DIRECTORY <dir>] [OPTIONS <aseflatten option>...]
#                   [LAUNCHER <command>...] [ALL])
#
# Turns .aseprite/.ase files into images at build time, one aseflatten run per file:
#   default  <dir>/<stem>.png, a sprite sheet of all frames, and <dir>/<stem>.json, its data
#   FRAMES   <dir>/<stem>/<frame>.png, one PNG per frame (numbered from 0)
# <dir> defaults to ${CMAKE_CURRENT_BINARY_DIR}/sprites. OPTIONS go to aseflatten as they are
# (e.g. --sheet-columns 4, --layer Body, --tag walk). The custom target <name> builds them
# all (ALL: with every build); its property KORRO_SPRITE_OUTPUTS lists the files it makes.
# For FRAMES the installed tool names them at configure time (a dry run, --preview), and a
# change of an input configures again; a tool built in the same tree cannot run yet, so there
# a stamp file stands for each folder of frames.
#
# Each run writes a depfile and depends on a file holding its options, so Ninja and Make
# rerun a conversion only when its input, its options or aseflatten itself changed. Every
# conversion is a pure function of those three: LAUNCHER (or the RULE_LAUNCH_CUSTOM
# property) may hand it to a cache or a remote executor.
set(KORRO_SPRITE_STEP ${CMAKE_CURRENT_LIST_DIR}/KorroSpriteStep.cmake)

function(korro_add_sprites)
  cmake_parse_arguments(PARSE_ARGV 0 arg "FRAMES;ALL" "TARGET;OUTPUT_DIRECTORY" "FILES;OPTIONS;LAUNCHER")
  if(NOT arg_TARGET OR NOT arg_FILES)
    message(FATAL_ERROR "korro_add_sprites needs TARGET <name> and FILES <file>...")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korro_add_sprites: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(toolPath "")
  if(TARGET korro::aseflatten)
    set(tool korro::aseflatten)
    get_target_property(toolPath korro::aseflatten LOCATION)
  elseif(TARGET aseflatten)
    set(tool aseflatten)
  else()
    message(FATAL_ERROR "korro_add_sprites: no aseflatten target (find_package(korro CONFIG) first)")
  endif()
  set(outDir ${arg_OUTPUT_DIRECTORY})
  if(NOT outDir)
    set(outDir ${CMAKE_CURRENT_BINARY_DIR}/sprites)
  endif()
  cmake_path(ABSOLUTE_PATH outDir BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  set(stepDir ${CMAKE_CURRENT_BINARY_DIR}/korro_sprites/${arg_TARGET})

  set(allOutputs "")
  set(stems "")
  foreach(file IN LISTS arg_FILES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE input)
    cmake_path(GET input STEM stem)
    if(stem IN_LIST stems)
      message(FATAL_ERROR "korro_add_sprites: two files named ${stem} in ${arg_TARGET}")
    endif()
    list(APPEND stems ${stem})

    if(arg_FRAMES)
      set(toolArgs -o ${outDir}/${stem}/{frame}.png)
      set(makeDir ${outDir}/${stem})
      set(outputs "")
      set(stamp "")
      if(toolPath)
        execute_process(COMMAND ${toolPath} ${input} ${toolArgs} ${arg_OPTIONS} --preview --quiet
                        OUTPUT_VARIABLE listed RESULT_VARIABLE listResult ERROR_QUIET)
        if(listResult EQUAL 0)
          string(REGEX MATCHALL "would write [^\n]*" lines "${listed}")
          foreach(line IN LISTS lines)
            string(SUBSTRING "${line}" 12 -1 path)
            list(APPEND outputs ${path})
          endforeach()
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
      endif()
      if(NOT outputs)
        set(stamp ${stepDir}/${stem}.frames)
        set(outputs ${stamp})
      endif()
    else()
      set(outputs ${outDir}/${stem}.png ${outDir}/${stem}.json)
      set(toolArgs --sheet ${outDir}/${stem}.png --data ${outDir}/${stem}.json)
      set(stamp "")
      set(makeDir ${outDir})
    endif()
    list(APPEND toolArgs --quiet ${arg_OPTIONS})
    # Rewritten only when the options change, so a change of options reruns the conversion
    # under Make as well.
    set(argsFile ${stepDir}/${stem}.args)
    list(JOIN toolArgs "\n" argsText)
    file(GENERATE OUTPUT ${argsFile} CONTENT "${argsText}\n")

    list(GET outputs 0 primary)
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${makeDir}
      COMMAND ${arg_LAUNCHER} ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DINPUT=${input} -DARGS_FILE=${argsFile}
              -DDEPFILE=${stepDir}/${stem}.d -DOUTPUT=${primary} -DSTAMP=${stamp} -P ${KORRO_SPRITE_STEP}
      DEPENDS ${input} ${argsFile} ${tool} ${KORRO_SPRITE_STEP}
      DEPFILE ${stepDir}/${stem}.d
      COMMENT "Flattening ${file}"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND allOutputs ${outputs})
  endforeach()

  set(all "")
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${arg_TARGET} ${all} DEPENDS ${allOutputs})
  set_property(TARGET ${arg_TARGET} PROPERTY KORRO_SPRITE_OUTPUTS ${allOutputs})
endfunction()
