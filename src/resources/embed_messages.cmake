# Turns a message table "<number>\t<text>" per line (UTF-8) into a C++ source that holds its bytes,
# so the program never reads the table from disk. Checks the lines first so that a broken table
# fails the build instead of losing messages at run time.
#   cmake -DINPUT=messages.de.txt -DOUTPUT=messages_de_data.cpp -DSYMBOL=EmbeddedMessagesDe -P embed_messages.cmake

file(READ "${INPUT}" content)

# List splitting in CMake trips over ';' and brackets, so neutralise them for the check only.
string(REGEX REPLACE "[][;]" "_" checked "${content}")
string(REPLACE "\r" "" checked "${checked}")
string(REPLACE "\n" ";" lines "${checked}")
set(lineNo 0)
foreach(line IN LISTS lines)
    math(EXPR lineNo "${lineNo} + 1")
    if(line STREQUAL "")
        continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)\t")
        message(FATAL_ERROR "${INPUT}:${lineNo}: expected <number><tab><text>")
    endif()
    set(number "${CMAKE_MATCH_1}")
    if(DEFINED seen_${number})
        message(FATAL_ERROR "${INPUT}:${lineNo}: message ${number} is listed twice")
    endif()
    set(seen_${number} TRUE)
endforeach()

get_filename_component(inputName "${INPUT}" NAME)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes to a line keeps the generated file readable in a debugger.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${inputName} by embed_messages.cmake. Do not edit.
#include \"resources/message_table.h\"

namespace korvex {

// One trailing zero byte keeps the array non-empty for an empty table.
static const unsigned char kData[] = {
    ${bytes}0x00};

std::string_view ${SYMBOL}() {
    return {reinterpret_cast<const char*>(kData), ${size}};
}

} // namespace korvex
")
# Only touch the output when it changed, so an unchanged table does not rebuild dependants.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
