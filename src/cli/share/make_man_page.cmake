# Writes korvex-cli.1 from the program's own help with help2man: the overview from
# `korvex-cli --help`, then one section per command from `korvex-cli COMMAND --help`.
# cmake -DPROGRAM=... -DHELP2MAN=... -DOUTPUT=... -P make_man_page.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE overview COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "Befehle:\n.*" listing "${overview}")
string(REGEX MATCHALL "\n  ([a-z][a-z-]*)  " entries "${listing}")
set(include "[BEFEHLE]\n")
foreach(entry ${entries})
    string(STRIP "${entry}" command)
    execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE help
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\\" "\\e" help "${help}")
    string(APPEND include ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include "[RÜCKGABEWERT]\n"
    "0: alle Dateien bearbeitet; 1: mindestens eine Datei fehlgeschlagen; "
    "2: der Lauf konnte nicht beginnen (Befehlszeile, Dateiliste, Gerät, Drucker); "
    "130: mit Strg+C abgebrochen.\n")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(WRITE "${folder}/korvex-cli.h2m" "${include}")
execute_process(
    # The help is UTF-8; under help2man's default C locale the umlauts would turn into "?".
    COMMAND ${HELP2MAN} --no-info --section=1 --locale=C.UTF-8 --name=Berichtsarchive\ ausgeben\ und\ untersuchen
            --include=${folder}/korvex-cli.h2m --output=${OUTPUT} ${PROGRAM}
    COMMAND_ERROR_IS_FATAL ANY)
