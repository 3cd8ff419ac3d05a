# cmake -DSITE_DIR=... -DNAMES=a;b;c -DOUT=assets.cpp -P embed_assets.cmake
# Writes a C++ source holding every site file as bytes, in a table sorted by
# name, so the host looks files up by exact name and never touches the disk.
set(out "// Generated from the site folder at build time. Do not edit.\n#include \"assets.h\"\n\nnamespace host {\nnamespace {\n")
set(table "")
set(i 0)
foreach(name IN LISTS NAMES)
  set(path ${SITE_DIR}/${name})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "site file ${name} is missing from ${SITE_DIR}")
  endif()
  file(READ ${path} hex HEX)
  file(SIZE ${path} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # Long lines are fine for the compiler; break them only to keep the file readable.
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
  string(APPEND out "alignas(16) const char asset${i}[] = {\n${bytes}'\\0'};\n")
  string(APPEND table "    {\"${name}\", std::string_view(asset${i}, ${size})},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND out "}  // namespace\n\nconst std::span<const Asset> siteAssets() {\n  static const Asset table[] = {\n${table}  };\n  return table;\n}\n\n}  // namespace host\n")
file(WRITE ${OUT}.tmp "${out}")
file(RENAME ${OUT}.tmp ${OUT})
