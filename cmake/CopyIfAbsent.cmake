# Keeps a player's vey.cfg across rebuilds: the default is copied only when none is there.
if(NOT EXISTS ${DST})
  configure_file(${SRC} ${DST} COPYONLY)
endif()
