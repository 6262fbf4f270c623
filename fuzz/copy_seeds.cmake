# Copies the small archives among the build's test data into a fuzz target's
# seed folder, flattening their paths. Run with -DSRC=... -DDST=... -DMAX=bytes.
file(GLOB_RECURSE archives "${SRC}/*.zip")
file(MAKE_DIRECTORY "${DST}")
foreach(archive IN LISTS archives)
  file(SIZE "${archive}" size)
  if(size LESS_EQUAL MAX)
    file(RELATIVE_PATH rel "${SRC}" "${archive}")
    string(REPLACE "/" "_" flat "${rel}")
    file(COPY_FILE "${archive}" "${DST}/${flat}" ONLY_IF_DIFFERENT)
  endif()
endforeach()
file(TOUCH "${DST}/.stamp")
