# The libraries depend one way. Linking alone would let a header-only use run against the
# direction, so every source's project includes are checked here, at configure time: a folder may
# include its own headers and those of the folders listed for it, and nothing else.
#
#   moxtrel_check_includes(FOLDER ALLOWED folder... [HEADERS folder/header.h...])
function(moxtrel_check_includes folder)
  cmake_parse_arguments(ARG "" "" "ALLOWED;HEADERS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
    ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  foreach(path ${files})
    file(STRINGS ${path} lines REGEX "^#include \"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"(([a-z_]+)/[^\"]+)\".*" "\\1" header "${line}")
      string(REGEX REPLACE "/.*" "" target "${header}")
      if(target STREQUAL folder)
        continue()
      endif()
      list(FIND ARG_ALLOWED ${target} allowed)
      list(FIND ARG_HEADERS ${header} named)
      if(allowed EQUAL -1 AND named EQUAL -1)
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${path})
        message(FATAL_ERROR "${shown} includes ${header}: ${folder}/ may not depend on ${target}/")
      endif()
    endforeach()
  endforeach()
endfunction()

moxtrel_check_includes(common)
moxtrel_check_includes(platform)
moxtrel_check_includes(io ALLOWED common)
moxtrel_check_includes(ogf ALLOWED common)
moxtrel_check_includes(dds ALLOWED common)
moxtrel_check_includes(gamedata ALLOWED common)
moxtrel_check_includes(level ALLOWED common ogf gamedata)
moxtrel_check_includes(settings ALLOWED common platform)
moxtrel_check_includes(input ALLOWED common platform)
moxtrel_check_includes(anim ALLOWED common ogf HEADERS render/render_vertex.h)
moxtrel_check_includes(render ALLOWED common io platform ogf dds gamedata level input settings)
moxtrel_check_includes(export ALLOWED common io ogf dds gamedata anim)
moxtrel_check_includes(viewer
  ALLOWED common io platform ogf dds gamedata level input settings anim export render)
moxtrel_check_includes(cli
  ALLOWED common io platform ogf dds gamedata level input settings anim export render viewer)
moxtrel_check_includes(app
  ALLOWED common io platform ogf dds gamedata level input settings anim export render viewer cli)
