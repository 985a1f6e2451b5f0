# Writes ASSET_DIR/manifest.txt: one line per asset, in the order given,
#
#   <relative path> TAB <size in bytes> TAB <SHA-256, lower-case hex> LF
#
# FILES holds the relative paths separated by "|". Run with cmake -P.
if(NOT ASSET_DIR OR NOT FILES)
  message(FATAL_ERROR "usage: cmake -DASSET_DIR=DIR -DFILES=a|b|c -P write_manifest.cmake")
endif()
string(REPLACE "|" ";" files "${FILES}")
set(text "")
foreach(file ${files})
  set(path ${ASSET_DIR}/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "asset missing: ${path}")
  endif()
  file(SIZE ${path} size)
  file(SHA256 ${path} digest)
  string(APPEND text "${file}\t${size}\t${digest}\n")
endforeach()
# Written beside and then renamed, so a failed run never leaves half a manifest.
file(WRITE ${ASSET_DIR}/manifest.txt.part "${text}")
file(RENAME ${ASSET_DIR}/manifest.txt.part ${ASSET_DIR}/manifest.txt)
