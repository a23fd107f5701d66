# One program image of picduet-player, made at build time: gpasm assembles a chip's firmware
# for one store kind with a tune that holds nothing, and the image is what it wrote, as C++.
#   cmake -DGPASM=gpasm -DFIRMWARE=firmware/ -DWORK=dir -DOUTPUT=image.cpp -DNAME=image_x
#         -DCHIP=16f628a -DKIND=raw|compact -DSOURCE=midrange.asm -DDEFINES="gpasm options"
#         -DSTORE_H=tools/common/store.h -P firmware_image.cmake
# A second run with a tune of one word finds the address of tune and the RETLW word gpasm
# makes of a byte (each store byte's word on a chip of a byte a word; a chip of two bytes a
# word takes its bytes as they come, tools/player/image.cpp), and proves that nothing else
# moves when the tune changes.

# gpasm's command line, the same as the tests' (tests/test_hex.cpp runs it with every tune).
separate_arguments(defines UNIX_COMMAND "${DEFINES}")
set(what "firmware/${SOURCE} for the ${CHIP}'s ${KIND} store")

# The compact store's format is written once, in the encoder's header STORE_H: each line of
# firmware/store_format.inc, "NAME equ VALUE ; store::CNAME ...", must give the value that
# store.h's constant CNAME has, or the build fails here.
file(READ "${STORE_H}" store_h)
file(STRINGS "${FIRMWARE}/store_format.inc" format_lines REGEX "equ")
foreach(line IN LISTS format_lines)
  if(NOT line MATCHES "^([A-Za-z_]+)[ \t]+equ[ \t]+(0x[0-9A-Fa-f]+|[0-9]+)[ \t]*;[ \t]*store::([A-Z_]+)")
    message(FATAL_ERROR "firmware/store_format.inc: a line that names no constant of store.h: ${line}")
  endif()
  set(asm_name ${CMAKE_MATCH_1})
  math(EXPR asm_value "${CMAKE_MATCH_2}")
  set(c_name ${CMAKE_MATCH_3})
  if(NOT store_h MATCHES "[ ,]${c_name} = (0x[0-9A-Fa-f]+|[0-9]+)[;,]")
    message(FATAL_ERROR "firmware/store_format.inc: ${asm_name} names store::${c_name}, which store.h does not set")
  endif()
  math(EXPR c_value "${CMAKE_MATCH_1}")
  if(NOT asm_value EQUAL c_value)
    message(FATAL_ERROR "firmware/store_format.inc: ${asm_name} is ${asm_value}, but store::${c_name} is ${c_value} in store.h: the firmware's decoders must read the format the encoder writes")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB sources "${FIRMWARE}/*.asm" "${FIRMWARE}/*.inc")
file(COPY ${sources} DESTINATION "${WORK}")

# Assembles with tune.inc holding `tune` and reads the hex file into the variables
# <prefix>_addresses (the byte addresses in the file's order) and <prefix>_<address> (each
# byte, two hex digits).
macro(assemble prefix tune)
  file(WRITE "${WORK}/tune.inc" "${tune}")
  execute_process(COMMAND "${GPASM}" ${defines} -o ${prefix}.hex ${SOURCE}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gpasm failed on ${what}:\n${said}")
  endif()
  # As text: file(STRINGS) would otherwise read an Intel HEX file as the bytes it holds.
  file(STRINGS "${WORK}/${prefix}.hex" lines NO_HEX_CONVERSION)
  set(${prefix}_addresses "")
  set(base 0)
  set(last -1)
  foreach(line IN LISTS lines)
    # gpasm's Intel HEX records: count, address, type, data, checksum, in capitals.
    if(NOT line MATCHES "^:([0-9A-F][0-9A-F])([0-9A-F][0-9A-F][0-9A-F][0-9A-F])([0-9A-F][0-9A-F])([0-9A-F]*)[0-9A-F][0-9A-F]$")
      message(FATAL_ERROR "gpasm wrote a line the player does not read in ${prefix}.hex of ${what}: ${line}")
    endif()
    math(EXPR count "0x${CMAKE_MATCH_1}")
    math(EXPR offset "0x${CMAKE_MATCH_2}")
    set(type ${CMAKE_MATCH_3})
    set(data ${CMAKE_MATCH_4})
    string(LENGTH "${data}" digits)
    math(EXPR digits_wanted "2 * ${count}")
    if(NOT digits EQUAL digits_wanted)
      message(FATAL_ERROR "gpasm wrote a record whose length is not its count in ${what}: ${line}")
    endif()
    if(type STREQUAL "00")
      math(EXPR last_byte "${count} - 1")
      foreach(i RANGE ${last_byte})
        math(EXPR address "${base} + ${offset} + ${i}")
        # The player writes the bytes in order: an image out of order would not be gpasm's.
        if(NOT address GREATER last)
          message(FATAL_ERROR "gpasm wrote ${what} out of address order at ${address}")
        endif()
        set(last ${address})
        math(EXPR at "2 * ${i}")
        string(SUBSTRING "${data}" ${at} 2 byte)
        list(APPEND ${prefix}_addresses ${address})
        set(${prefix}_${address} ${byte})
      endforeach()
    elseif(type STREQUAL "04")
      math(EXPR base "0x${data} * 65536")
    elseif(NOT type STREQUAL "01")
      # The emitter writes data, extended linear address and end records, as gpasm does.
      message(FATAL_ERROR "gpasm wrote a record of type ${type}, which the player does not write, in ${what}")
    endif()
  endforeach()
endmacro()

assemble(empty "")
assemble(probe "\tdt\t0\n")

# The probe is the image and one word more, the RETLW 0 at tune: a tune that moved anything
# else would break the image for every other tune.
set(added "")
foreach(address IN LISTS probe_addresses)
  if(NOT DEFINED empty_${address})
    list(APPEND added ${address})
  elseif(NOT empty_${address} STREQUAL probe_${address})
    message(FATAL_ERROR "${what}: a tune of one word changes the byte at ${address} below it: everything "
                        "that depends on the tune must lie at and after the label tune")
  endif()
endforeach()
# Every byte of the image is in the probe too (its count), and two more, the word at tune low
# byte first: the literal 0 and RETLW's opcode.
list(LENGTH empty_addresses empty_count)
list(LENGTH probe_addresses probe_count)
math(EXPR more "${probe_count} - ${empty_count}")
if(NOT more EQUAL 2)
  message(FATAL_ERROR "${what}: a tune of one word changes what lies below it: everything that "
                      "depends on the tune must lie at and after the label tune")
endif()
list(LENGTH added added_count)
if(added_count EQUAL 2)
  list(GET added 0 tune)
  list(GET added 1 high)
  math(EXPR odd "${tune} % 2")
  math(EXPR after "${high} - ${tune}")
endif()
if(NOT added_count EQUAL 2 OR NOT odd EQUAL 0 OR NOT after EQUAL 1 OR NOT probe_${tune} STREQUAL "00")
  message(FATAL_ERROR "${what}: a tune of one word is not one RETLW word at the label tune")
endif()
set(retlw ${probe_${high}})

# The image's bytes as runs of consecutive addresses.
set(arrays "")
set(blocks "")
set(block -1)
set(next -1)
set(size 0)
macro(close_block)
  if(block GREATER -1)
    string(APPEND arrays "};\n")
    string(APPEND blocks "    {${start}ul, block${block}, ${size}},\n")
  endif()
endmacro()
foreach(address IN LISTS empty_addresses)
  if(NOT address EQUAL next)
    close_block()
    math(EXPR block "${block} + 1")
    set(start ${address})
    set(size 0)
    string(APPEND arrays "const std::uint8_t block${block}[] = {")
  endif()
  string(APPEND arrays "0x${empty_${address}},")
  math(EXPR size "${size} + 1")
  math(EXPR next "${address} + 1")
endforeach()
close_block()
math(EXPR block_count "${block} + 1")
if(block_count EQUAL 0)
  message(FATAL_ERROR "${what}: gpasm wrote no program")
endif()

if(KIND STREQUAL "raw")
  set(kind store::RAW)
else()
  set(kind store::COMPACT)
endif()
file(WRITE "${OUTPUT}.new"
  "// Made by cmake/firmware_image.cmake from ${what}, with a tune that holds nothing:\n"
  "// do not edit.\n"
  "#include \"player.h\"\n\nnamespace player {\n\nnamespace {\n\n${arrays}\n"
  "const BLOCK blocks[] = {\n${blocks}};\n\n}  // namespace\n\n"
  "extern const IMAGE ${NAME};\n"
  "const IMAGE ${NAME} = {\"${CHIP}\", ${kind}, \"${SOURCE}\", \"${DEFINES}\", ${tune}ul, 0x${retlw}, blocks, ${block_count}};\n\n"
  "}  // namespace player\n")
# Only a changed image touches the output, so that nothing is rebuilt for nothing.
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
