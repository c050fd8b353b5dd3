# Writes a starter config.cfg at CONFIG naming TEXTURES, unless a file is already there.
if(NOT EXISTS "${CONFIG}")
  file(WRITE "${CONFIG}" "[path]\ntextures=${TEXTURES}\n")
endif()
