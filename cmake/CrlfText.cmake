# cmake -DINPUT=file -DOUTPUT=file -P CrlfText.cmake: the text with each line
# ended CR LF, as Windows' own programs write text.
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
