# Turns the firmware sources into a C++ file for picduet-player, so that an installed program
# needs no source tree: cmake -DOUTPUT=file.cpp -DFILES="a.asm|b.inc" -P embed_firmware.cmake
# The files stay the one source; this copy is made again whenever one of them changes.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(table "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" bytes HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(APPEND body "const char file${index}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${name}\", file${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Made by cmake/embed_firmware.cmake from firmware/: do not edit.\n"
  "#include \"player.h\"\n\nnamespace player {\n\nnamespace {\n${body}}  // namespace\n\n"
  "const SOURCE SOURCES[] = {\n${table}};\nconst int SOURCE_COUNT = ${index};\n\n}  // namespace player\n")
# Only a changed copy touches the output, so that nothing is rebuilt for nothing.
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
