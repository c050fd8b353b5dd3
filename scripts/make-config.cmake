# Writes a starter config.cfg at CONFIG naming TEXTURES, unless a file is already there. Its view
# settings are those of the installed default (packaging/config.cfg.in): each model opened is
# framed and lit, a mesh whose texture is missing shows a checker, and the window opens at three
# quarters of the screen.
if(NOT EXISTS "${CONFIG}")
  file(WRITE "${CONFIG}"
    "[path]\ntextures=${TEXTURES}\n\n[view]\nFit_On_Open=1\nLighting=1\nMissing_Checker=1\nWindow=75%\n")
endif()
